# Shared by the end-to-end scripts (source it): a tmux server of the test's
# own, never the user's, the pass/fail count with its closing line, and
# polling the screen instead of fixed sleeps.
# Usage: source tmux_lib.sh NAME   (NAME names the server's socket)

export LC_ALL=C.UTF-8

if ! command -v tmux >/dev/null 2>&1; then
  echo "FAIL: tmux is not installed (bash tools/deps.sh test installs it)"
  exit 1
fi

e2e_socket="kdx-${1:-e2e}-$$"
tm() { tmux -L "$e2e_socket" -f /dev/null "$@"; }
# tmux leaves its socket behind when the server is killed.
e2e_socket_file="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$e2e_socket"
e2e_cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  rm -f "$e2e_socket_file"
  [ -z "${scratch:-}" ] || rm -rf "$scratch"
}
trap e2e_cleanup EXIT

# pass, fail, check and finish.
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

# Waits up to 10 s for a command to succeed (the sanitizer build starts
# slowly).
wait_for() {
  local i
  for ((i = 0; i < 200; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
