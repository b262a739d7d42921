#!/usr/bin/env bash
# A far string cannot be read through: tests/build/far_string_read.cpp
# compiles as it stands, and with READ_THROUGH defined fails with an error
# naming the line that reads through one. Checked with the host's g++ and,
# when a third argument names an Open Watcom tree, with its wpp.
#
#   far_string.sh SOURCE_DIR WORK_DIR [WATCOM_DIR]
set -euo pipefail
src=$1
work=$2
watcom=${3:-}
file=$src/tests/build/far_string_read.cpp
line=$(grep -n 'the line that must not compile' "$file" | cut -d: -f1)
rm -rf "$work"
mkdir -p "$work"

# check NAME COMMAND...: COMMAND compiles the file, to which -DREAD_THROUGH
# is added for the second try; PATTERN is how the compiler names the line.
check() {
  local name=$1 pattern=$2
  shift 2
  if ! "$@" > "$work/$name.log" 2>&1; then
    echo "FAIL: $name does not compile the file as it stands:"
    cat "$work/$name.log"
    exit 1
  fi
  if "$@" -DREAD_THROUGH > "$work/$name-read.log" 2>&1; then
    echo "FAIL: $name compiles a read through a far string"
    exit 1
  fi
  if ! grep -q -- "$pattern" "$work/$name-read.log"; then
    echo "FAIL: $name refuses the file, but not at line $line:"
    cat "$work/$name-read.log"
    exit 1
  fi
  echo "ok: $name refuses it at line $line: $(grep -m1 -- "$pattern" "$work/$name-read.log")"
}

check g++ "far_string_read.cpp:$line:" \
  g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$src/src" -I"$src/src/dos" "$file"
if [ -n "$watcom" ]; then
  check wpp "far_string_read.cpp($line)" \
    "$watcom/binl64/wpp" -zq -bt=dos -0 -ms -w4 -we -i="$src/src" -i="$src/src/dos" -i="$watcom/h" \
    "$file" -fo="$work/far_string_read.obj"
fi
