#!/usr/bin/env bash
# Configure with a compiler that cannot make 16-bit x86 code, as on an arm64
# machine: configure says so in one line, and the build makes orvik alone.
#
#   without_16bit_compiler.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

# Turns -m16 down the way a g++ for another architecture does.
cxx=$work/g++-without-m16
cat > "$cxx" <<'CXX'
#!/bin/sh
for arg; do
  if [ "$arg" = -m16 ]; then
    echo "g++: error: unrecognized command-line option '-m16'" >&2
    exit 1
  fi
done
exec g++ "$@"
CXX
chmod +x "$cxx"

unset WATCOM   # and no Open Watcom either
cmake -S "$src" -B "$work/build" -DORVIK_DOS_CXX="$cxx" -DORVIK_WATCOM= > "$work/configure.log"
said=$(grep -c 'No compiler for 16-bit x86 code' "$work/configure.log" || true)
if [ "$said" != 1 ]; then
  echo "FAIL: configure said it $said times:"
  cat "$work/configure.log"
  exit 1
fi
grep 'No compiler for 16-bit x86 code' "$work/configure.log"
cmake --build "$work/build" > "$work/build.log"
if [ -e "$work/build/ORVIK.COM" ]; then
  echo "FAIL: ORVIK.COM was built"
  exit 1
fi
env -i "$work/build/orvik" | head -1
echo "ok: orvik alone"
