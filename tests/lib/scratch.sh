# A scratch directory of the script's own, and the background processes it
# starts, both gone when the script ends however it ends (source it).
#
#   scratch_start        makes $scratch and sets the exit trap
#   stop_at_exit NAME... at exit, ends the process whose id the variable
#                        NAME holds then, if it holds one

# Sourced twice (by a script and by xvfb.sh), the list is kept.
[ -n "${scratch_stops+set}" ] || scratch_stops=()
scratch_start() {
  scratch=$(mktemp -d)
  trap scratch_end EXIT
  trap 'exit 1' INT TERM
}
stop_at_exit() { scratch_stops+=("$@"); }
scratch_end() {
  local name
  for name in "${scratch_stops[@]}"; do
    [ -z "${!name:-}" ] || kill "${!name}" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$scratch"
}
