# Shared by the end-to-end scripts (source it): a tmux server of the test's
# own, never the user's, the pass/fail count with its closing line, and
# polling the screen instead of fixed sleeps.
# Usage: source tmux_lib.sh NAME   (NAME names the server's socket)

export LC_ALL=C.UTF-8

# pass, fail, check, finish and need_tools; wait_for.
source "$(dirname "${BASH_SOURCE[0]}")/../lib/check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../lib/wait.sh"

need_tools tmux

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
