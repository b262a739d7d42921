#!/usr/bin/env bash
# The commands for the 8086 build, as printed, in one copy of the sources
# and one build folder, as a newcomer types them one after the other: the
# README's run command, which without Open Watcom makes the g++ ORVIK.COM;
# then doc/building.md's command that names Open Watcom, which must turn
# the same folder into the 8086 build (8086 code, ORVIK386.COM beside it);
# then the same with WATCOM set to nothing, which must go back to the g++
# build. Open Watcom is WATCOM's tree when WATCOM is set, /opt/watcom
# otherwise; skipped (77) where neither holds one.
#
#   with_open_watcom.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
watcom=${WATCOM:-/opt/watcom}
if [ ! -x "$watcom/binl64/wpp" ]; then
  echo "skipped: no Open Watcom in $watcom"
  exit 77
fi

# The one line of a ```sh block in a document that matches pattern.
command_in() {
  local found
  found=$(sed -n '/^```sh$/,/^```$/p' "$src/$1" | grep -E "$2" || true)
  if [ "$(printf '%s\n' "$found" | grep -c .)" != 1 ]; then
    echo "FAIL: $1 shows no one command matching $2" >&2
    exit 1
  fi
  printf '%s\n' "$found"
}
run_command=$(command_in README.md '^cmake -S')
watcom_command=$(command_in doc/building.md '^WATCOM=')
# The document names /opt/watcom; where the tree is elsewhere, so is WATCOM.
watcom_command=${watcom_command/#WATCOM=\/opt\/watcom /WATCOM=$watcom }
plain_command="WATCOM= ${watcom_command#WATCOM=* }"

rm -rf "$work"
mkdir -p "$work"
git -C "$src" ls-files -z | (cd "$src" && xargs -0 cp --parents -t "$work")
# No git here: the DOS package takes the list of its sources from MANIFEST,
# as an unpacked SOURCES.ZIP has it.
{ git -C "$src" ls-files; echo MANIFEST; } > "$work/MANIFEST"

# Runs a command in the copy; says which ORVIK.COM the folder then holds.
build() {
  echo "+ $1"
  (cd "$work" && unset WATCOM && bash -c "$1") > "$work.log" 2>&1 || { cat "$work.log"; exit 1; }
  grep -E 'Open Watcom|ORVIK.*\.COM:' "$work.log" || true
}
is_gpp_build() { grep -q 'needs a 386' "$work/build/ORVIK.COM"; }
most_8086=$(sed -n 's/^COM_SIZE(most_com_bytes_8086, \([0-9]*\))$/\1/p' "$src/src/dos/com_sizes.h")

# The folder's DOS package is named by its kind, and its manual says what
# its ORVIK.COM needs.
package_is() {
  (cd "$work" && cmake --build build --target packages) > "$work.log" 2>&1 || { cat "$work.log"; exit 1; }
  grep '^packages:' "$work.log" || true
  if ! unzip -p "$work/build/$1" DOC/ORVIK/ORVIK.TXT | grep -q -- "$2"; then
    echo "FAIL: $1 is missing, or its ORVIK.TXT does not say: $2"
    exit 1
  fi
  echo "ok: $1, whose manual says: $2"
}

build "$run_command"
if ! is_gpp_build || [ -e "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: without Open Watcom, ORVIK.COM is not the g++ build alone"
  exit 1
fi
package_is ORVIK386.ZIP '  - A 386 or later'
if [ -e "$work/build/ORVIK.ZIP" ]; then
  echo "FAIL: without Open Watcom, the build made ORVIK.ZIP"
  exit 1
fi

build "$watcom_command"
size=$(stat -c %s "$work/build/ORVIK.COM")
if is_gpp_build || [ "$size" -gt "$most_8086" ] || [ ! -s "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: ORVIK.COM ($size bytes) is not the 8086 build, or ORVIK386.COM is missing"
  exit 1
fi
package_is ORVIK.ZIP '  - An 8086 or 8088 processor'

build "$plain_command"
if ! is_gpp_build || [ -e "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: with WATCOM set to nothing, ORVIK.COM is not the g++ build alone"
  exit 1
fi
echo "ok: one folder makes the g++ ORVIK.COM, then the 8086 one with Open Watcom, then the g++ one again"
