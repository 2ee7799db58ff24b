# An X server of the test's own (source it): xvfb_start starts Xvfb on a
# display number nobody else uses (-displayfd: Xvfb picks a free one and
# writes it to the descriptor given), so that tests may run X servers side
# by side, and points DISPLAY at it; the server ends with the script
# (scratch.sh's stop_at_exit).
#
#   xvfb_start DIRECTORY SCREEN LIFETIME
#
# SCREEN is Xvfb's WIDTHxHEIGHTxDEPTH; LIFETIME bounds the server in seconds
# in case the script is killed before its cleanup; DIRECTORY gets the
# server's display file and log (xvfb.log). Returns 1, with "SKIP: Xvfb did
# not start:" and the log printed, when the server does not come up within
# 10 s; the caller then exits 77 (a skip).

# wait_for; stop_at_exit.
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"

xvfb_pid=""
stop_at_exit xvfb_pid
xvfb_start() {
  local dir=$1 screen=$2 lifetime=$3
  timeout "$lifetime" Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for -i 0.1 xvfb_answered "$dir/display"
  if [ ! -s "$dir/display" ]; then
    echo "SKIP: Xvfb did not start:"
    sed 's/^/  /' "$dir/xvfb.log"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$dir/display")"
}

# The server has written its display number to FILE, or has ended.
xvfb_answered() { [ -s "$1" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
