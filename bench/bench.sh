#!/usr/bin/env bash
# Whole-process cost of orvik, in instructions counted by callgrind (the same
# on every run, however busy the machine is) and in peak resident memory.
# It is compared on the same environments with `printenv PATH` and with a C
# program that only returns 0, linked as orvik is (dynamically, or
# statically): the floor for any such process here.
#
#   bench/bench.sh [path/to/orvik]      (default: build/orvik)
#
# Exits 1 when a target is missed:
#   typical environment:   orvik <= 0.6 x the instructions of printenv PATH
#                          when linked dynamically, 0.3 x when statically;
#                          a static orvik <= 0.5 x its peak memory;
#   10,000 variables:      orvik <= 1.5 x the instructions of the floor.
set -euo pipefail

orvik=$(realpath "${1:-build/orvik}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if readelf -l "$orvik" | grep -q INTERP; then
  link=dynamic static_flag= instructions_target=0.6
else
  link=static static_flag=-static instructions_target=0.3
fi
printf 'int main(void) { return 0; }\n' > "$work/floor.c"
cc -O2 $static_flag -o "$work/floor" "$work/floor.c"
floor="$work/floor"
printenv=$(command -v printenv)

typical=(
  HOME=/home/ann USER=ann LOGNAME=ann SHELL=/bin/bash TERM=xterm-256color
  LANG=C.UTF-8 PWD=/home/ann/work OLDPWD=/home/ann EDITOR=vi PAGER=less
  MAIL=/var/mail/ann HOSTNAME=dosbox-host SHLVL=2 DISPLAY=:0 COLORTERM=truecolor
  XDG_RUNTIME_DIR=/run/user/1000 XDG_SESSION_TYPE=tty LESSOPEN='| /usr/bin/lesspipe %s'
  HISTSIZE=1000 TZ=UTC
  USER1='C:\CPM\USER1' USER2='C:\CPM\USER2' USER3='D:\WORK' USER5='A:'
  USER7='B:\GAMES' USER10='C:\CPM\TOOLS' USER16='E:\ARCHIVE'
  CPMPATH='C:\CPM\BIN;C:\CPM\UTIL'
  PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
  "_=$orvik"
)

large=()
filler=$(printf '%091d' 0 | tr 0 x)
for ((i = 0; i < 10000; i++)); do
  large+=("$(printf 'VAR%05d=' "$i")$filler")   # 100 bytes with the "="
done

# instructions ENV_NAME PROGRAM [ARGS...]
instructions() {
  local -n env=$1
  shift
  # The program's own status does not matter here (printenv PATH fails
  # where there is no PATH); only the count does.
  env -i "${env[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
    2>"$work/callgrind" >/dev/null || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind"
}

# peak_kib ENV_NAME PROGRAM [ARGS...]
peak_kib() {
  local -n env=$1
  shift
  env -i "${env[@]}" /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null || true
  cat "$work/peak"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
within() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }'; }

failed=0
check() {   # check LABEL RATIO TARGET
  if within "$2" "$3"; then verdict=ok; else verdict=MISSED; failed=1; fi
  printf '  %-46s %7s   (target <= %s)  %s\n' "$1" "$2" "$3" "$verdict"
}

t_orvik=$(instructions typical "$orvik")
t_printenv=$(instructions typical "$printenv" PATH)
t_floor=$(instructions typical "$floor")
m_orvik=$(peak_kib typical "$orvik")
m_printenv=$(peak_kib typical "$printenv" PATH)
m_floor=$(peak_kib typical "$floor")
l_orvik=$(instructions large "$orvik")
l_printenv=$(instructions large "$printenv" PATH)
l_floor=$(instructions large "$floor")

printf 'orvik linked %sally\n' "$link"
printf 'typical environment (%d variables)\n' "${#typical[@]}"
printf '  %-14s %12s instructions %8s KiB peak\n' \
  orvik "$t_orvik" "$m_orvik" "printenv PATH" "$t_printenv" "$m_printenv" floor "$t_floor" "$m_floor"
printf '10,000 variables of 100 bytes\n'
printf '  %-14s %12s instructions\n' \
  orvik "$l_orvik" "printenv PATH" "$l_printenv" floor "$l_floor"
printf 'ratios\n'
check "typical: instructions, orvik / printenv PATH" "$(ratio "$t_orvik" "$t_printenv")" \
  "$instructions_target"
if [ "$link" = static ]; then
  check "typical: peak memory, orvik / printenv PATH" "$(ratio "$m_orvik" "$m_printenv")" 0.5
fi
check "10,000 variables: instructions, orvik / floor" "$(ratio "$l_orvik" "$l_floor")" 1.5
exit "$failed"
