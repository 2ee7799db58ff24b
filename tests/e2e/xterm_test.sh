#!/usr/bin/env bash
# Runs the real kdxcfg in Debian's xterm, in xterm's default configuration
# (TERM=xterm, UTF-8, Alt sending the eighth bit), on an X server of its own
# (Xvfb), and types at it with xdotool: the keys whose bytes differ from one
# terminal to the next. Nothing sits between xterm and the program, so the
# program gets the bytes xterm itself sends. The screen is read through
# xterm's own dump (print-immediate, bound to Shift+Ctrl+F12, a key the
# program is never given); the keys are checked by what they leave in
# KDX.CFG after the save, and xterm's Meta mode by asking it after the end.
# Exit code 77 (a skip) only where Xvfb cannot start.
# Usage: xterm_test.sh PATH-TO-kdxcfg
set -uo pipefail
program=${1:?usage: xterm_test.sh PATH-TO-kdxcfg}
export LC_ALL=C.UTF-8

lib="$(dirname "$0")/../lib"
source "$lib/check.sh"
source "$lib/wait.sh"
source "$lib/scratch.sh"
source "$lib/xvfb.sh"
source "$lib/kdx_cfg.sh"
on_failure() {
  if [ -n "${last_screen:-}" ]; then
    echo "  last screen:"
    sed 's/^/  | /' <<<"$last_screen"
  fi
}
need_tools Xvfb xterm xdotool

scratch_start
xterm_pid=""
stop_at_exit xterm_pid

# An X server of the test's own, living no longer than ctest lets the test.
xvfb_start "$scratch" 1024x768x24 180 || exit 77

# é has no key on the server's default keyboard: it gets one before xterm
# starts, and is pressed by that key's name. xdotool's type would bind a
# spare key for a moment instead, which on a busy machine xterm at times
# reads before the binding.
free_keycode=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 { code = $2 } END { print code }')
xmodmap -e "keycode $free_keycode = eacute Eacute"

dir="$scratch/program"
mkdir -p "$dir"
cp "$program" "$dir/kdxcfg"
{
  cfg_line TXT 'LIST.COM ~'
  cfg_line BAT 'VIEW.COM ~'
  cfg_line GIF 'SHOWPIC.EXE ~ /NOF'
} >"$dir/KDX.CFG"

# After kdxcfg, the shell asks xterm for its mode 1036 (Meta sends Escape):
# the program must have put it back as it found it.
cat >"$scratch/run.sh" <<SCRIPT
cd "$dir" && ./kdxcfg
echo \$? >"$scratch/exit"
stty raw -echo
printf '\033[?1036\$p'
dd bs=1 count=13 2>/dev/null >"$scratch/mode"
stty sane
sleep 60
SCRIPT

# xterm at its own default size, 80x24: the program's rows 1 to 24 are all
# there is to show.
xterm \
  -xrm 'XTerm.vt100.translations: #override Shift Ctrl <Key>F12: print-immediate()' \
  -xrm "XTerm*printFileImmediate: $scratch/dump/screen" \
  -e sh "$scratch/run.sh" >"$scratch/xterm.log" 2>&1 &
xterm_pid=$!
mkdir -p "$scratch/dump"

window=""
# The window once it is mapped: focus cannot go to it before.
find_window() {
  window=$(timeout 5 xdotool search --onlyvisible --pid "$xterm_pid" --class xterm 2>/dev/null |
    head -n 1)
  [ -n "$window" ]
}
if ! wait_for find_window; then
  echo "FAIL: no xterm window came up"
  cat "$scratch/xterm.log"
  finish "xterm end to end"
fi
# xterm ignores events sent to a window (xdotool --window): give it the
# focus and type as the keyboard would.
focused() {
  timeout 5 xdotool windowfocus "$window" 2>/dev/null
  [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}
if ! wait_for focused; then
  echo "FAIL: the xterm window does not take the focus"
  finish "xterm end to end"
fi

press() { timeout 10 xdotool key --clearmodifiers "$@"; }
type_text() { timeout 10 xdotool type --clearmodifiers --delay 20 "$1"; }

# xterm's dump of the screen, 24 rows.
last_screen=""
dump() {
  rm -f "$scratch"/dump/*
  press shift+ctrl+F12
  wait_for -t 2.5 dumped
}
dumped() {  # a whole dump is there: it becomes last_screen
  local file
  file=$(find "$scratch/dump" -type f | head -n 1)
  [ -n "$file" ] && [ "$(wc -l <"$file")" -ge 24 ] && last_screen=$(cat "$file")
}
row() { sed -n "$1p" <<<"$last_screen"; }
shows() { dump && grep -qF -- "$1" <<<"$last_screen"; }
row_is() {  # row_is ROW TEXT: ROW is TEXT, trailing blanks aside
  dump && [ "$(row "$1" | sed 's/ *$//')" = "$2" ]
}

key_line="ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit"
if ! wait_for shows "$key_line"; then
  fail "kdxcfg did not come up in xterm"
  finish "xterm end to end"
fi
list_row() { printf '  ║ %-65s ║' "$1"; }  # a row of the list, the frame's sides included
check "xterm's default size, 24 rows: the key line on the last" row_is 24 "$key_line"
check "xterm's default size: no notice" eval '! grep -qF "needs a terminal" <<<"$last_screen"'
check "main screen: entries sorted" row_is 5 "$(list_row "BAT  VIEW.COM ~")"
check "main screen: GIF second" row_is 6 "$(list_row "GIF  SHOWPIC.EXE ~ /NOF")"

press F1
check "F1: the help page" wait_for shows "KDXCFG is used to configure the Norvo Keydex Viewer."
press x
check "a key after the help page: the main screen again" wait_for shows "$key_line"

# End and Delete: the last entry goes.
press End
press Delete
check "Delete: the question" wait_for shows "Delete the highlighted item?"
type_text y
press Return
check "Delete: TXT is gone from the list" wait_for row_is 7 "$(list_row "")"

# Home and F3: edit the first entry; Alt+C clears its viewer.
press Home
press F3
check "F3: the Edit dialog" wait_for shows "Ext:"
press Return
check "F3: the viewer field" wait_for shows "Viewer:"
press alt+c
check "Alt+C: the viewer field is cleared" wait_for row_is 20 "    Viewer:"
alt_c_screen=$last_screen
type_text 'c:\utils\list.com ~'
check "typed into the cleared field" wait_for row_is 20 '    Viewer:   C:\UTILS\LIST.COM ~'
press Return
check "Edit: BAT has its new viewer" wait_for shows "BAT  C:\\UTILS\\LIST.COM ~"

# Alt+R: what was typed over the GIF viewer is undone.
press Down
press F3
wait_for shows "Ext:"
press Return
wait_for shows "Viewer:"
type_text 'junk'
check "typed over the GIF viewer" wait_for row_is 20 "    Viewer:   JUNKPIC.EXE ~ /NOF"
press alt+r
check "Alt+R: the GIF viewer is restored" wait_for row_is 20 "    Viewer:   SHOWPIC.EXE ~ /NOF"
press Return

# Insert: a new entry.
press Insert
check "Insert: the Add dialog" wait_for shows "Add:"
type_text doc
check "Insert: the viewer field after a full extension" wait_for shows "Viewer:"
# Letters beyond ASCII still type as themselves: é is code page 437's 82h,
# not Alt with a key.
type_text 'list.com ~ /'
press eacute
check "Insert: é typed as itself" wait_for row_is 20 "    Viewer:   LIST.COM ~ /é"
press Return
check "Insert: DOC is listed" wait_for shows "DOC  LIST.COM ~ /é"

# Escape: Quit asks, y saves.
press Escape
check "Escape: the save question" wait_for shows "Save Changes?"
type_text y
press Return
ended() { [ -s "$scratch/exit" ]; }
check "kdxcfg ended" wait_for ended
check "exit code 0" test "$(cat "$scratch/exit" 2>/dev/null)" = 0
{
  cfg_line BAT 'C:\UTILS\LIST.COM ~'
  LC_ALL=C cfg_line DOC $'LIST.COM ~ /\x82'
  cfg_line GIF 'SHOWPIC.EXE ~ /NOF'
} >"$scratch/expected"
check "KDX.CFG as the keys left it, byte for byte" cmp "$scratch/expected" "$dir/KDX.CFG"

mode_answered() { [ "$(wc -c <"$scratch/mode")" -ge 13 ]; }
wait_for mode_answered
check "xterm's Meta mode is back as it was (1036 reset)" \
  test "$(tr -d '\033' <"$scratch/mode")" = '[?1036;2$y'

echo "The screen after Alt+C:"
sed 's/^/  | /' <<<"$alt_c_screen"
finish "xterm end to end"
