#!/usr/bin/env bash
# The README's command for the 8086 build, as printed, in a copy of the
# sources: it must make ORVIK.COM with Open Watcom, 8086 code within its
# 1,792 bytes, and ORVIK386.COM with g++ beside it. Skipped (77) where
# /opt/watcom, which the command names, holds no Open Watcom.
#
#   with_open_watcom.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
if [ ! -x /opt/watcom/binl64/wpp ]; then
  echo "skipped: no Open Watcom in /opt/watcom"
  exit 77
fi
command=$(sed -n '/^```sh$/,/^```$/p' "$src/README.md" | grep '^WATCOM=' || true)
if [ "$(printf '%s\n' "$command" | grep -c .)" != 1 ]; then
  echo "FAIL: the README shows no one command that sets WATCOM"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
git -C "$src" ls-files -z | (cd "$src" && xargs -0 cp --parents -t "$work")

echo "+ $command"
(cd "$work" && unset WATCOM && bash -c "$command") > "$work.log" 2>&1 || { cat "$work.log"; exit 1; }
grep 'ORVIK.*\.COM:' "$work.log"
size=$(stat -c %s "$work/build/ORVIK.COM")
if [ "$size" -gt 1792 ] || [ ! -s "$work/build/ORVIK386.COM" ]; then
  echo "FAIL: ORVIK.COM is $size bytes; ORVIK386.COM: $(stat -c %s "$work/build/ORVIK386.COM" 2>&1)"
  exit 1
fi
if grep -q 'needs a 386' "$work/build/ORVIK.COM"; then
  echo "FAIL: ORVIK.COM is the g++ build"
  exit 1
fi
echo "ok: the README's command builds the 8086 ORVIK.COM and ORVIK386.COM"
