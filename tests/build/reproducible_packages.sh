#!/usr/bin/env bash
# Two builds in folders of different names and depths give the same .deb,
# DOS package and .COM files, byte for byte, with the same Open Watcom too
# where WATCOM names one. The first is a git checkout with untracked files
# in it, which must not reach SOURCES.ZIP; the second builds from the
# sources the DOS package ships in SOURCE\ORVIK\SOURCES.ZIP, with no git,
# which shows they are enough and that their MANIFEST lists the same files.
#
#   reproducible_packages.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

# The first build is from a git checkout of the sources as they stand, with
# files git does not track lying among them: none of those may ship.
if [ -e "$src/.git" ]; then
  git -C "$src" ls-files -z > "$work/files"
else
  tr '\n' '\0' < "$src/MANIFEST" > "$work/files"
fi
mkdir -p "$work/src"
(cd "$src" && xargs -0 cp --parents -t "$work/src" < "$work/files")
rm -f "$work/src/MANIFEST"
git -C "$work/src" init -q
git -C "$work/src" add -A
echo 'int stray;' > "$work/src/src/stray.cpp"
cp "$work/src/src/report.cpp" "$work/src/src/report.cpp~"
cmake -S "$work/src" -B "$work/a" > "$work/a.log"
cmake --build "$work/a" --target packages >> "$work/a.log"

zip_name=$(cd "$work/a" && ls ORVIK*.ZIP)   # ORVIK.ZIP, or ORVIK386.ZIP without Open Watcom
unzip -p "$work/a/$zip_name" SOURCE/ORVIK/SOURCES.ZIP > "$work/SOURCES.ZIP"
listed=$(unzip -Z1 "$work/SOURCES.ZIP")
for file in src/report.cpp MANIFEST; do
  grep -qx "$file" <<< "$listed" || { echo "FAIL: SOURCES.ZIP lacks $file"; exit 1; }
done
for file in src/stray.cpp src/report.cpp~; do
  if grep -qx "$file" <<< "$listed"; then
    echo "FAIL: the untracked $file is in SOURCES.ZIP"
    exit 1
  fi
done
echo "ok: SOURCES.ZIP holds the $(wc -l <<< "$listed") files git tracks and its MANIFEST, nothing untracked"

other=$work/b/somewhere/else/orvik-src
mkdir -p "$other"
unzip -q "$work/SOURCES.ZIP" -d "$other"
cmake -S "$other" -B "$other/out" > "$work/b.log"
cmake --build "$other/out" --target packages >> "$work/b.log"

status=0
shopt -s nullglob
programs=()
for program in "$work"/a/ORVIK*.COM; do
  programs+=("$(basename "$program")")
done
for package in "$(basename "$work"/a/orvik_*.deb)" "$zip_name" "${programs[@]}"; do
  if cmp "$work/a/$package" "$other/out/$package"; then
    echo "same: $package ($(stat -c %s "$work/a/$package") bytes)"
  else
    status=1
  fi
done
exit $status
