#!/usr/bin/env bash
# The README's run command, as printed, where only g++ and CMake are
# installed: GoogleTest, clang, DOSBox, lintian, zip, dpkg-shlibdeps and
# NASM are hidden in a private mount namespace, which nothing outside this
# script sees, and WATCOM is unset. It must build and run orvik; configure
# must say in one line that ORVIK.COM needs NASM, and in one line what the
# packages need, and the packages target must stop with that line. Needs
# root for the namespace; exits 77 (skipped) without it.
#
#   bare_machine.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: hiding installed tools takes root and unshare"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"

exec unshare -m bash -euo pipefail -s "$src" "$work" <<'BARE'
src=$1
work=$2
shopt -s nullglob
for folder in /usr/include/gtest /usr/include/gmock /usr/src/googletest /usr/lib/*/cmake/GTest \
              /usr/lib/llvm-*; do
  [ ! -d "$folder" ] || mount -t tmpfs none "$folder"
done
for file in /usr/lib/*/libgtest* /usr/lib/*/libgmock* /usr/bin/dosbox /usr/bin/lintian \
            /usr/bin/zip /usr/bin/dpkg-shlibdeps /usr/bin/nasm; do
  [ ! -f "$file" ] || mount --bind /dev/null "$file"
done
for tool in clang++ dosbox lintian zip dpkg-shlibdeps nasm; do
  path=$(command -v "$tool" || true)
  if [ -n "$path" ] && [ -f "$path" ] && [ -x "$path" ]; then
    echo "FAIL: $tool is still there"
    exit 1
  fi
done
[ ! -e /usr/include/gtest/gtest.h ] || { echo "FAIL: GoogleTest is still there"; exit 1; }
echo "hidden: GoogleTest, clang, dosbox, lintian, zip, dpkg-shlibdeps, nasm"

# The README's run command, as printed, in a copy of the sources.
command=$(sed -n '/^```sh$/,/^```$/p' "$src/README.md" | grep '^cmake -S' || true)
if [ "$(printf '%s\n' "$command" | grep -c .)" != 1 ]; then
  echo "FAIL: the README shows no one run command"
  exit 1
fi
mkdir -p "$work/src"
git -C "$src" ls-files -z | (cd "$src" && xargs -0 cp --parents -t "$work/src")
unset WATCOM
echo "+ $command"
(cd "$work/src" && bash -c "$command") > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
grep -q '^ORVIK Version ' "$work/configure.log" || { echo "FAIL: the command ran no orvik"; exit 1; }
ln -s src/build "$work/build"
set -x
out=$(env -i USER1=A: PATH='C:\DOS' "$work/build/orvik")
set +x
# The banner as the tests' case table states it.
banner=$(sed -n 's/^#define BANNER "\(.*\)\\n\\n"$/\1/p' "$src/tests/cases/cases.h")
[ -n "$banner" ] || { echo "FAIL: no BANNER in tests/cases/cases.h"; exit 1; }
expected=$(printf '%s\n\n\tUser  1 = A:                  \nSearch path is C:\\DOS' "$banner")
if [ "$out" != "$expected" ]; then
  printf 'FAIL: orvik wrote\n%s\n' "$out"
  exit 1
fi
echo "ok: orvik runs"

# Configure must have said this line once.
said_once() {
  local said
  said=$(grep -c -- "-- $1\$" "$work/configure.log" || true)
  if [ "$said" != 1 ]; then
    echo "FAIL: configure said '$1' $said times"
    exit 1
  fi
}

nasm='No NASM (apt install nasm): no ORVIK.COM is built'
said_once "$nasm"
if [ -e "$work/build/ORVIK.COM" ]; then
  echo "FAIL: an ORVIK.COM without NASM"
  exit 1
fi
echo "ok: without NASM, configure says: $nasm"

refusal='The packages need dpkg-shlibdeps: apt install dpkg-dev'
said_once "$refusal"
if cmake --build "$work/build" --target packages > "$work/packages.log" 2>&1; then
  echo "FAIL: the packages target did not stop"
  exit 1
fi
if [ "$(head -n 1 "$work/packages.log")" != "$refusal" ]; then
  echo "FAIL: the packages target said"
  cat "$work/packages.log"
  exit 1
fi
echo "ok: configure and the packages target say: $refusal"
BARE
