#!/usr/bin/env bash
# Two builds in folders of different names and depths give the same .deb,
# ORVIK.ZIP and .COM files, byte for byte, with the same Open Watcom too
# where WATCOM names one. The second builds from the sources the DOS
# package ships in SOURCE\ORVIK\SOURCES.ZIP, which shows they are enough.
#
#   reproducible_packages.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

cmake -S "$src" -B "$work/a" > "$work/a.log"
cmake --build "$work/a" --target packages >> "$work/a.log"

other=$work/b/somewhere/else/orvik-1.25
mkdir -p "$other"
unzip -p "$work/a/ORVIK.ZIP" SOURCE/ORVIK/SOURCES.ZIP > "$work/b/SOURCES.ZIP"
unzip -q "$work/b/SOURCES.ZIP" -d "$other"
cmake -S "$other" -B "$other/out" > "$work/b.log"
cmake --build "$other/out" --target packages >> "$work/b.log"

status=0
shopt -s nullglob
programs=()
for program in "$work"/a/ORVIK*.COM; do
  programs+=("$(basename "$program")")
done
for package in "$(basename "$work"/a/orvik_*.deb)" ORVIK.ZIP "${programs[@]}"; do
  if cmp "$work/a/$package" "$other/out/$package"; then
    echo "same: $package ($(stat -c %s "$work/a/$package") bytes)"
  else
    status=1
  fi
done
exit $status
