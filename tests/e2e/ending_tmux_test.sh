#!/usr/bin/env bash
# How kdxcfg ends when it cannot go on. A failed save: the DOS message stays
# on the screen, and standard error names the file and the reason. Ending
# signals at the two places where kdxcfg does long or unfinished
# work, run in tmux at 80x25: a SIGTERM during the read of a huge KDX.CFG
# ends it at once with the terminal given back; a SIGTERM during the save
# lets the save finish and then ends it as that signal. The save is slowed
# down with strace's delay of fsync, so that the signal lands inside it.
# Usage: ending_tmux_test.sh PATH-TO-kdxcfg
set -uo pipefail
program=${1:?usage: ending_tmux_test.sh PATH-TO-kdxcfg}
scratch=$(mktemp -d)
source "$(dirname "$0")/tmux_lib.sh" ending
source "$(dirname "$0")/../lib/kdx_cfg.sh"  # cfg_line

session=""
on_failure() {
  [ -z "$session" ] || tm capture-pane -p -t "$session" 2>/dev/null | cat -n | sed 's/^/  /'
}
shows() { tm capture-pane -p -J -t "$session" | grep -qF -- "$1"; }
start() {  # start SESSION DIRECTORY COMMAND
  session=$1
  tm new-session -d -x 80 -y 25 -s "$1" -c "$2" \
    "sh -c 'env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $3; echo exit=\$?; exec sleep 600'"
}
# The process id of kdxcfg among the descendants of the session's shell.
kdxcfg_pid() {
  local shell
  shell=$(tm display-message -p -t "$session" '#{pane_pid}')
  ps -eo pid=,ppid=,comm= | awk -v root="$shell" '
    { parent[$1] = $2; name[$1] = $3 }
    END {
      for (p in name) {
        if (name[p] != "kdxcfg") continue
        for (q = parent[p]; q != "" && q != 0; q = parent[q]) if (q == root) { print p; exit }
      }
    }'
}
key_line="ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit"
# Deletes the first entry, waits for SHOWN (what the list shows without
# it) and answers yes to the save.
delete_and_save() {  # delete_and_save SHOWN
  wait_for shows "$key_line"
  tm send-keys -t "$session" DC
  tm send-keys -t "$session" -l y
  tm send-keys -t "$session" Enter
  wait_for shows "$1"
  tm send-keys -t "$session" Escape
  wait_for shows "Save Changes?"
  tm send-keys -t "$session" -l y
  tm send-keys -t "$session" Enter
}

# A 20 GB KDX.CFG without a line end: read to its end it would take minutes.
dir="$scratch/huge"
mkdir -p "$dir"
cp "$program" "$dir/kdxcfg"
truncate -s 20G "$dir/KDX.CFG"
start huge "$dir" ./kdxcfg
kdxcfg_started() { [ -n "$(kdxcfg_pid)" ]; }
wait_for kdxcfg_started
pid=$(kdxcfg_pid)
sleep 0.5
check "kdxcfg is still reading the huge file" kill -0 "$pid"
kill -TERM "$pid"
check "SIGTERM during the read ends kdxcfg at once with its exit status" wait_for shows "exit=143"
check "the terminal is given back (out of the alternate screen)" \
  test "$(tm display-message -p -t "$session" '#{alternate_on}')" = 0
kill -KILL "$pid" 2>/dev/null  # a kdxcfg that ignored the signal reads on
check "the huge KDX.CFG is untouched" test "$(stat -c %s "$dir/KDX.CFG")" = 21474836480
rm -f "$dir/KDX.CFG"

# A save refused: the message as the console prints it, then the host's line.
dir="$scratch/read-only"
mkdir -p "$dir"
cp "$program" "$dir/kdxcfg"
cfg_line BAT 'LESS ~' >"$dir/KDX.CFG"
chmod 0444 "$dir/KDX.CFG"
start read-only "$dir" ./kdxcfg
delete_and_save "Ext   Viewer"
check "a refused save ends with 255" wait_for shows "exit=255"
check "the DOS message is shown" shows "Path/File access error"
check "standard error names the file and the reason" \
  shows "kdxcfg: cannot write $dir/KDX.CFG: it is read-only"
check "standard error then names the rescue file beside it" \
  shows "kdxcfg: $dir/KDX.CFG was not saved (Path/File access error); the table is in $dir/KDX.CFG.save"
cfg_line BAT 'LESS ~' >"$scratch/read-only.expected"
check "the read-only KDX.CFG is untouched" cmp "$scratch/read-only.expected" "$dir/KDX.CFG"
check "the rescue file holds the table meant to be saved (empty: BAT deleted)" \
  test -f "$dir/KDX.CFG.save" -a ! -s "$dir/KDX.CFG.save"
check "the rescue file is the user's alone (0600)" test "$(stat -c %a "$dir/KDX.CFG.save")" = 600

# A save into a directory the user may not write: the table goes to the
# user's state directory, else to the temporary directory, never over a
# file that is there, nor through a link. Run as an unprivileged user
# (nobody, when the tests run as root), since root may write anywhere.
unprivileged=""
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null 2>&1 || ! setpriv --reuid=65534 --regid=65534 --clear-groups true; then
    fail "cannot run a command as the unprivileged user 65534 (setpriv)"
    finish "ending end to end"
  fi
  unprivileged="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
user_id=$($unprivileged id -u)
chmod 0755 "$scratch"
dir="$scratch/closed"
mkdir -p "$dir" "$scratch/user-state" "$scratch/user-tmp"
cp "$program" "$dir/kdxcfg"
{ cfg_line BAT 'LESS ~'; cfg_line TXT 'VIEW ~'; } >"$dir/KDX.CFG"
cp "$dir/KDX.CFG" "$scratch/closed.original"
cfg_line TXT 'VIEW ~' >"$scratch/closed.expected"
chmod 0644 "$dir/KDX.CFG"
[ -n "$unprivileged" ] || chmod 0555 "$dir"
chown "$user_id" "$scratch/user-state" "$scratch/user-tmp"
start closed "$dir" "$unprivileged env HOME=/nonexistent XDG_STATE_HOME=$scratch/user-state TMPDIR=$scratch/user-tmp ./kdxcfg"
delete_and_save "TXT  VIEW ~"
check "closed directory: the save fails with 255" wait_for shows "exit=255"
check "closed directory: the DOS message is shown" shows "Path/File access error"
check "closed directory: standard error gives the reason" \
  shows "kdxcfg: cannot write $dir/KDX.CFG: Permission denied"
rescue="$scratch/user-state/kdxcfg/KDX.CFG.save"
check "closed directory: standard error names the rescue file in the state directory" \
  shows "kdxcfg: $dir/KDX.CFG was not saved (Path/File access error); the table is in $rescue"
check "closed directory: the rescue file holds the new table, byte for byte" \
  cmp "$scratch/closed.expected" "$rescue"
check "closed directory: the rescue file is the user's, mode 0600" \
  test "$(stat -c '%u %a' "$rescue")" = "$user_id 600"
check "closed directory: the state directory was made for the user alone (0700)" \
  test "$(stat -c %a "$scratch/user-state/kdxcfg")" = 700
check "closed directory: KDX.CFG is untouched" cmp "$scratch/closed.original" "$dir/KDX.CFG"
check "closed directory: nothing new beside it" test "$(ls -A "$dir" | paste -sd ' ')" = "KDX.CFG kdxcfg"

# No state directory to be had (no home): the temporary directory, where
# KDX.CFG.save is someone else's file and KDX.CFG.save.1 a link: both are
# passed over, and neither the file nor the link's target is written.
echo "not yours" >"$scratch/user-tmp/KDX.CFG.save"
ln -s "$scratch/link-target" "$scratch/user-tmp/KDX.CFG.save.1"
start closed-tmp "$dir" "$unprivileged env -u XDG_STATE_HOME HOME=/nonexistent TMPDIR=$scratch/user-tmp ./kdxcfg"
delete_and_save "TXT  VIEW ~"
check "closed directory, no home: the save fails with 255" wait_for shows "exit=255"
rescue="$scratch/user-tmp/KDX.CFG.save.2"
check "closed directory, no home: the rescue file is the first free name in TMPDIR" \
  shows "kdxcfg: $dir/KDX.CFG was not saved (Path/File access error); the table is in $rescue"
check "closed directory, no home: it holds the new table" cmp "$scratch/closed.expected" "$rescue"
check "closed directory, no home: the file there is untouched" \
  test "$(cat "$scratch/user-tmp/KDX.CFG.save")" = "not yours"
check "closed directory, no home: the link's target was not made" test ! -e "$scratch/link-target"
check "closed directory, no home: KDX.CFG is untouched" cmp "$scratch/closed.original" "$dir/KDX.CFG"
[ -n "$unprivileged" ] || chmod 0755 "$dir"

if ! command -v strace >/dev/null 2>&1; then
  fail "strace is not installed (bash tools/deps.sh test installs it)"
  finish "ending end to end"
fi
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: the signal during a save: strace cannot trace processes here"
  finish "ending end to end"
fi
dir="$scratch/save"
mkdir -p "$dir"
cp "$program" "$dir/kdxcfg"
{ cfg_line BAT 'LESS ~'; cfg_line TXT 'VIEW ~'; } >"$dir/KDX.CFG"
start save "$dir" "strace -f -qq -e signal=none -o $scratch/save.trace -e trace=fsync -e inject=fsync:delay_enter=1500000 ./kdxcfg"
check "kdxcfg comes up under strace" wait_for shows "$key_line"
tm send-keys -t "$session" DC
wait_for shows "Delete"
tm send-keys -t "$session" -l y
tm send-keys -t "$session" Enter
wait_for shows "$key_line"
tm send-keys -t "$session" Escape
check "Quit asks" wait_for shows "Save Changes?"
pid=$(kdxcfg_pid)
tm send-keys -t "$session" -l y
tm send-keys -t "$session" Enter
# strace writes the start of a call's line when the call begins: the save's
# fsync is being held up.
check "the save has begun (its fsync is held up)" wait_for grep -q 'fsync(' "$scratch/save.trace"
kill -TERM "$pid"
check "the save finishes, then kdxcfg ends as SIGTERM" wait_for shows "exit=143"
check "standard error names the file saved" shows "kdxcfg: saved $dir/KDX.CFG"
cfg_line TXT 'VIEW ~' >"$scratch/save.expected"
check "the save was finished: KDX.CFG holds the new table" cmp "$scratch/save.expected" "$dir/KDX.CFG"
check "nothing is left beside KDX.CFG" test "$(ls -A "$dir" | paste -sd ' ')" = "KDX.CFG kdxcfg"

finish "ending end to end"
