# Polling instead of fixed sleeps (source it): wait_for runs a command until
# it succeeds or the time is up.
#
#   wait_for [-t SECONDS] [-i SECONDS] COMMAND...
#
# -t is the time allowed (10 s unless given: the sanitizer build starts
# slowly, DOSBox slower), -i the pause between tries (0.05 s unless given).
# The time is measured on the clock, not counted in tries, so a slow command
# does not stretch it; the command is tried once more when the time is up.
# Returns 0 as soon as the command succeeds, 1 if it never did.

# SECONDS (a whole or decimal number) in microseconds.
wait_microseconds() {
  local whole=${1%%.*} fraction=
  [[ $1 == *.* ]] && fraction=${1#*.}
  fraction=${fraction}000000
  echo $((10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
}

wait_for() {
  local wait_seconds=10 wait_pause=0.05
  while [ $# -gt 0 ]; do
    case "$1" in
      -t) wait_seconds=$2; shift 2 ;;
      -i) wait_pause=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local wait_deadline=$((${EPOCHREALTIME/./} + $(wait_microseconds "$wait_seconds")))
  while ((${EPOCHREALTIME/./} < wait_deadline)); do
    "$@" && return 0
    sleep "$wait_pause"
  done
  "$@"
}
