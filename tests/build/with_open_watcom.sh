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

# Runs a command in the copy; says which ORVIK.COM the folder then holds.
build() {
  echo "+ $1"
  (cd "$work" && unset WATCOM && bash -c "$1") > "$work.log" 2>&1 || { cat "$work.log"; exit 1; }
  grep -E 'Open Watcom|ORVIK.*\.COM:' "$work.log" || true
}
is_gpp_build() { grep -q 'needs a 386' "$work/build/ORVIK.COM"; }

build "$run_command"
if ! is_gpp_build || [ -e "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: without Open Watcom, ORVIK.COM is not the g++ build alone"
  exit 1
fi

build "$watcom_command"
size=$(stat -c %s "$work/build/ORVIK.COM")
if is_gpp_build || [ "$size" -gt 2048 ] || [ ! -s "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: ORVIK.COM ($size bytes) is not the 8086 build, or ORVIK386.COM is missing"
  exit 1
fi

build "$plain_command"
if ! is_gpp_build || [ -e "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: with WATCOM set to nothing, ORVIK.COM is not the g++ build alone"
  exit 1
fi
echo "ok: one folder makes the g++ ORVIK.COM, then the 8086 one with Open Watcom, then the g++ one again"
