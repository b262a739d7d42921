#!/usr/bin/env bash
# Shows that fuzz_orvik_com finds what its cost bound and the output's
# cost model are there for. Each patch beside this script plants a step
# that breaks one of them in ORVIK.COM; the first three are set off by a
# byte that none of the fuzzer's seeds holds, or by memory the seeds with
# all memory do not give, the last by bytes the seeds hold:
#   quadratic_pass.patch    an entry that begins with '~' has the block
#                           read again from its start up to it;
#   quadratic_output.patch  each ENQ (05h) in a printed value has the rest
#                           of the value measured;
#   short_memory_output.patch  with less than 1 KiB of free memory past
#                           the least output buffer, as near the least memory
#                           that gives the report alone, each DC2 (12h)
#                           printed has the buffer written out before it;
#   left_out_takes_room.patch  a byte copy_text leaves out (a Ctrl-Z to a
#                           cooked console) takes room again, so that a run
#                           of them costs a call for every few bytes: it
#                           breaks the output's cost model, and the bound
#                           by a little on one seed.
# For each patch and each build (the 8086 one where Open Watcom is found,
# and the g++ one), it builds ORVIK.COM from the committed sources with the
# patch, fuzzes that build alone from the seeds, with the dictionary, until
# a run breaks the bound or for MINUTES, and prints the minutes it took.
# The block that broke it is then run on the same build without the patch,
# which must keep the bound, and kept as BUILD_DIR/tests/planted-FAULT-CPU.
# Two fuzzers run at a time. By hand, after ./test.sh; CI does not run it.
#
#   tests/fuzz/planted/find_planted.sh [BUILD_DIR [MINUTES [FAULT]]]    (build, 15, all)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
minutes=${2:-15}
only=${3:-}
fuzzer=$build/tests/fuzz_orvik_com
seeds=$build/tests/fuzz_seeds
for tool in "$fuzzer" "$seeds"; do
  [ -x "$tool" ] || { echo "find_planted.sh: no $tool; run ./test.sh first" >&2; exit 1; }
done
if [ -z "${WATCOM:-}" ] && [ -x /opt/watcom/binl64/wpp ]; then
  export WATCOM=/opt/watcom
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The patched builds, each as NAME.COM:CPU.
runs=()
for patch in "$root"/tests/fuzz/planted/*.patch; do
  fault=$(basename "$patch" .patch)
  [ -z "$only" ] || [ "$fault" = "$only" ] || continue
  tree=$work/$fault
  mkdir -p "$tree"
  git -C "$root" archive HEAD | tar -x -C "$tree"
  (cd "$tree" && git apply "$patch")
  cmake -S "$tree" -B "$tree/build" > "$tree/configure.log"
  cmake --build "$tree/build" --target orvik_com orvik_386_com > "$tree/build.log"
  if [ -f "$tree/build/ORVIK386.COM" ]; then
    runs+=("$fault:$tree/build/ORVIK.COM:8086" "$fault:$tree/build/ORVIK386.COM:386")
  else
    runs+=("$fault:$tree/build/ORVIK.COM:386")
  fi
done

# One fuzzer on one build: the minutes until the bound broke, or none.
hunt() {
  local fault=${1%%:*} com=${1#*:}
  local cpu=${com##*:} label corpus log start end
  label="$fault, the ${cpu} build"
  corpus=$work/corpus-$fault-$cpu
  log=$work/$fault-$cpu.log
  mkdir -p "$corpus"
  "$seeds" "$corpus"
  start=$(date +%s)
  if ORVIK_COM_FILES=$com "$fuzzer" -max_total_time=$((minutes * 60)) -dict="$root/tests/fuzz/fuzz_orvik_com.dict" \
       -artifact_prefix="$work/$fault-$cpu-" "$corpus" > "$log" 2>&1; then
    echo "$label: not found in $minutes minutes"
    return
  fi
  end=$(date +%s)
  local broken="the cost bound \(cost_bound.h\): |ran past [0-9]+ steps|the output's cost model \(cost_model.h\): "
  if grep -Eq "$broken" "$log"; then
    echo "$label: found in $(awk -v s=$((end - start)) 'BEGIN { printf "%.1f", s / 60 }') minutes"
    grep -m1 -E "$broken" "$log" | sed 's/^/    /'
    local block unpatched
    block=$(ls "$work/$fault-$cpu-"crash-* | head -1)
    cp "$block" "$build/tests/planted-$fault-$cpu"
    unpatched=$build/ORVIK.COM:$cpu
    if [ "$cpu" = 386 ] && [ -f "$build/ORVIK386.COM" ]; then
      unpatched=$build/ORVIK386.COM:386
    fi
    if ORVIK_COM_FILES=$unpatched "$fuzzer" "$block" > "$log.unpatched" 2>&1; then
      echo "    without the patch, the same block keeps the bound and the model"
    else
      echo "    without the patch, the same block fails too:"
      grep -m3 -E '\.COM: ' "$log.unpatched" | sed 's/^/    /'
    fi
  else
    echo "$label: the fuzzer stopped on something else:"
    grep -m3 -E 'ORVIK|ERROR|==' "$log" | sed 's/^/    /'
  fi
}

for ((i = 0; i < ${#runs[@]}; i += 2)); do
  hunt "${runs[i]}" > "$work/result-$i" &
  if ((i + 1 < ${#runs[@]})); then
    hunt "${runs[i + 1]}" > "$work/result-$((i + 1))" &
  fi
  wait
  cat "$work/result-$i"
  [ ! -f "$work/result-$((i + 1))" ] || cat "$work/result-$((i + 1))"
done
