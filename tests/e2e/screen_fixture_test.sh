#!/usr/bin/env bash
# Runs the screen fixture in tmux at 80x25 and checks what a user sees: the
# code page 437 glyphs and colours, the pairs of typed keys, the cursor, the
# notice of a terminal too small, and the terminal given back on every way
# out. Uses a tmux server of its own, never the user's.
# Given the path of kdxcfg too, it checks that the program refuses to start
# from a path that holds a backslash.
# Usage: screen_fixture_test.sh PATH-TO-screen_fixture [PATH-TO-kdxcfg]
set -uo pipefail
fixture=${1:?usage: screen_fixture_test.sh PATH-TO-screen_fixture [PATH-TO-kdxcfg]}
program=${2:-}
source "$(dirname "$0")/tmux_lib.sh" screen
scratch=$(mktemp -d)

# Starts `command` in a new 80x25 session that stays on screen after it ends.
start() {  # start SESSION COMMAND
  tm new-session -d -x 80 -y 25 -s "$1" "$2" \; set-option -t "$1" remain-on-exit on
}
screen() { tm capture-pane -p -t "$1"; }
colours() { tm capture-pane -p -e -t "$1"; }
info() { tm display-message -p -t "$1" "$2"; }
shows() { screen "$1" | grep -qF -- "$2"; }
# The pairs echoed so far, one per line.
logged() { screen "$1" | sed -n '21,24p' | grep -oE '[0-9A-F]{2}:[0-9A-F]{2}'; }
count_logged() { logged "$1" | wc -l; }
more_logged() { [ "$(count_logged "$1")" -gt "$2" ]; }

# Sends one key (tmux key name, or -l TEXT) and checks the pair it gives.
key() {  # key SESSION EXPECTED-PAIR SEND-KEYS-ARGUMENTS...
  local session=$1 expected=$2
  shift 2
  local before
  before=$(count_logged "$session")
  tm send-keys -t "$session" "$@"
  if ! wait_for more_logged "$session" "$before"; then
    fail "key $* gave no pair (wanted $expected)"
    return
  fi
  local got
  got=$(logged "$session" | tail -n 1)
  if [ "$got" = "$expected" ]; then pass; else fail "key $* gave $got, wanted $expected"; fi
}

# The terminal as the program found it: the main screen, the cursor on, the
# keypad in its normal mode. Asked of a live pane (a dead one has no cursor).
given_back() {
  [ "$(info "$1" '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}')" = "0 1 0" ]
}

run_utf8="env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color $fixture"
# The fixture under a shell that reports how it ended and then stays.
wrapped() { echo "sh -c '$1; echo exit=\$?; exec sleep 600'"; }
# The fixture's process id: the wrapping shell's child.
fixture_pid() { cat "/proc/$(info "$1" '#{pane_pid}')/task/$(info "$1" '#{pane_pid}')/children"; }
ended() {  # ended SESSION EXIT-STATUS
  wait_for shows "$1" "exit=$2"
}

# ----------------------------------------------------------- glyphs, colours
start main "$(wrapped "$run_utf8")"
if ! wait_for shows main "Code page 437"; then
  fail "the fixture did not come up"
  screen main
  finish "screen fixture"
fi
glyph_rows=(
  "0_   ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼"
  "1_ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼"
  "7_ p q r s t u v w x y z { | } ~ ⌂"
  "8_ Ç ü é â ä à å ç ê ë è ï î ì Ä Å"
  "B_ ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐"
  "C_ └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧"
  "D_ ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀"
  "E_ α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩"
  "F_ ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ "$'\u00a0'  # FFh: a no-break space
)
for row in "${glyph_rows[@]}"; do
  check "glyph row ${row:0:2}: $row" shows main "$row"
done

# The SGR codes in force from the first cell of a row's styled half: the
# run of escape sequences after the gap between the two halves.
styled_codes() {  # styled_codes SESSION ROW-LABEL
  local line rest pattern=$'^((\e\\[[0-9;]*m)+)'
  line=$(colours "$1" | grep -F -- "$2" | head -n 1)
  rest=${line#*    }
  rest=${rest#"${rest%%[! ]*}"}
  [[ $rest =~ $pattern ]] && printf '%s' "${BASH_REMATCH[1]}"
}
has_codes() {  # has_codes SESSION ROW-LABEL CODE...
  local codes
  codes=$(styled_codes "$1" "$2")
  shift 2
  local code
  for code in "$@"; do
    [[ $codes == *$'\e['"$code"m* ]] || return 1
  done
}
check "1Fh is bright white on blue" has_codes main "2_ " 97 44
check "4Eh is yellow on red" has_codes main "3_ " 93 41
check "70h is black on light grey" has_codes main "4_ " 30 47
check "8Ch blinks in bright red" has_codes main "6_ " 5 91
check "01h is blue" has_codes main "B_ " 34

# ------------------------------------------------------------------- keys
key main 00:3B F1
key main 00:3D F3
key main 00:52 IC
key main 00:53 DC
key main 00:48 Up
key main 00:50 Down
key main 00:4B Left
key main 00:4D Right
key main 00:2E M-c
key main 1B:01 Escape
key main 00:47 Home
key main 00:4F End
key main 00:49 PPage
key main 00:51 NPage
key main 00:77 C-Home
key main 00:0F BTab
key main 00:86 F12
key main 00:2D M-x
key main 00:13 M-r
key main 01:1E C-a
key main 08:0E BSpace
key main 09:0F Tab
key main 0D:1C Enter
key main 61:1E -l a
key main 5A:2C -l Z
key main 84:00 -l ä
key main 1B:01 Escape

# The cursor follows the BIOS: after the last pair, hidden when its shape says so.
check "the cursor stands after the last pair" \
  test "$(info main '#{cursor_y} #{cursor_x} #{cursor_flag}')" = "22 6 1"
key main 00:3C F2
check "a hidden cursor shape hides the cursor" test "$(info main '#{cursor_flag}')" = 0
key main 00:3C F2
check "the cursor shows again" test "$(info main '#{cursor_flag}')" = 1

# The cursor's shape goes to the terminal as the shape sequences of its
# terminal type (tmux-256color: DECSCUSR), seen in what the pane is sent.
pane_log="$scratch/main.out"
tm pipe-pane -t main -o "cat >>'$pane_log'"
sent() { grep -qaF -- "$1" "$pane_log"; }
key main 00:3E F4
check "a block cursor is sent as a steady block" wait_for sent $'\e[2 q'
key main 00:3E F4
check "an underline cursor is sent as a steady underline" wait_for sent $'\e[4 q'

# ------------------------------------------------------------ too small
# Keys typed while the notice shows never reach the program: they are
# counted on the notice, and the log of pairs stays as it was.
pairs_before=$(count_logged main)
tm resize-window -t main -x 60 -y 20
check "a small terminal says so" wait_for shows main "kdxcfg needs a terminal of at least 80x24"
tm send-keys -t main -l q
check "a key typed while small is counted as ignored" wait_for shows main "1 ignored so far"
tm send-keys -t main F5
check "an extended key too" wait_for shows main "2 ignored so far"
tm resize-window -t main -x 80 -y 25
no_notice() { ! shows main "needs a terminal"; }
check "grown back, the notice goes" wait_for no_notice
check "grown back, the page is whole again" shows main "${glyph_rows[5]}"
check "the keys typed while small never arrived" test "$(count_logged main)" = "$pairs_before"
key main 77:11 -l w

# ------------------------------------------------------------ ways out
tm send-keys -t main C-q
tm send-keys -t main C-q
check "Ctrl+Q ends with exit code 0" ended main 0
# The last shape sequence the pane got gives back the terminal's own shape.
# (tmux-256color's Se is ESC [ 2 SP q.)
shape_reset() { [ "$(grep -aoE $'\e\\[[0-9] q' "$pane_log" | tail -n 1)" = $'\e[2 q' ]; }
check "on the way out the cursor gets its default shape back" wait_for shape_reset
check "after Ctrl+Q the terminal is given back" given_back main

start fatal "$(wrapped "$run_utf8")"
wait_for shows fatal "Code page 437"
tm send-keys -t fatal C-e
check "a fatal error ends with exit code 255" ended fatal 255
check "the error message shows once the terminal is back" \
  shows fatal "Fixture error: ended as asked (☺)"
check "after a fatal error the terminal is given back" given_back fatal

start thrown "$(wrapped "$run_utf8")"
wait_for shows thrown "Code page 437"
tm send-keys -t thrown C-t
check "an uncaught exception aborts" ended thrown 134
check "the exception shows once the terminal is back" shows thrown "thrown as asked"
check "after an uncaught exception the terminal is given back" given_back thrown

for signal in TERM HUP INT; do
  session="sig$signal"
  start "$session" "$(wrapped "$run_utf8")"
  wait_for shows "$session" "Code page 437"
  kill -s "$signal" "$(fixture_pid "$session")"
  check "SIG$signal ends the fixture by that signal" ended "$session" $((128 + $(kill -l "$signal")))
  check "after SIG$signal the terminal is given back" given_back "$session"
done

# ------------------------------------------------ refusing to start
out=$(mktemp)
err=$(mktemp)
TERM=xterm "$fixture" </dev/null >"$out" 2>"$err"
status=$?
check "standard input not a terminal: exit code 255" test "$status" = 255
check "standard input not a terminal: says so" grep -qF "standard input is not a terminal" "$err"
check "standard input not a terminal: nothing sent to the terminal" test ! -s "$out"
rm -f "$out" "$err"

for term in no-such-terminal dumb; do
  start "term-$term" "$(wrapped "TERM=$term $fixture")"
  check "TERM=$term: refused with exit code 255" wait_for shows "term-$term" "exit=255"
  check "TERM=$term: says why" shows "term-$term" "TERM=$term"
  check "TERM=$term: the terminal is untouched" given_back "term-$term"
done

# A TERM holding an escape sequence is named with its control bytes written
# out, never sent to the terminal.
printf '%s\n' "TERM=\$(printf '\\033[31mno-such'); export TERM" \
  "exec \"$fixture\" 2>\"$scratch/escape.err\"" >"$scratch/escape.sh"
start term-escape "$(wrapped "sh $scratch/escape.sh")"
check "TERM with ESC: refused with exit code 255" wait_for shows term-escape "exit=255"
check "TERM with ESC: named with the byte written out" \
  grep -qF 'TERM=\x1B[31mno-such' "$scratch/escape.err"
check "TERM with ESC: no ESC byte on standard error" \
  test "$(tr -cd '\033' <"$scratch/escape.err" | wc -c)" = 0

# kdxcfg in a directory whose name holds a backslash would take another
# directory (here a/) for its own: it refuses before it touches the terminal.
if [ -n "$program" ]; then
  mkdir -p "$scratch/a\\b"
  cp "$program" "$scratch/a\\b/kdxcfg"
  printf '%s\n' "exec \"$scratch/a\\b/kdxcfg\" 2>\"$scratch/backslash.err\"" >"$scratch/backslash.sh"
  start backslash "$(wrapped "env TERM=tmux-256color sh $scratch/backslash.sh")"
  check "backslash in its path: refused with exit code 255" wait_for shows backslash "exit=255"
  check "backslash in its path: says why" \
    grep -qF "kdxcfg: cannot run from a path that holds a backslash" "$scratch/backslash.err"
  check "backslash in its path: the terminal is untouched" given_back backslash
fi

# --------------------------------------- other terminals and locales
# Eight colours: bright foregrounds become bold.
start eight "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=screen $fixture"
wait_for shows eight "Code page 437"
check "8 colours: 1Fh is bold on blue" has_codes eight "2_ " 1 44
tm send-keys -t eight C-q

# No UTF-8: ASCII and line-drawing stand-ins.
start ascii "env LANG=C LC_ALL=C TERM=tmux-256color $fixture"
wait_for shows ascii "Code page 437"
check "no UTF-8: stand-ins for the control glyphs" shows ascii "0_   o o v"
check "no UTF-8: base letters for accented ones" shows ascii "8_ C u e a a a a c"
# C0h and C1h as the line-drawing set's m and v, between shift-out and shift-in.
acs_row() { colours ascii | grep -qF $'C_ \x0em\x0f \x0ev\x0f'; }
check "no UTF-8: line drawing in the terminal's own character set" acs_row
tm send-keys -t ascii C-q

# A monochrome adapter: its display's rules for attributes.
start mono "$run_utf8 mda"
wait_for shows mono "Code page 437"
check "monochrome: 01h underlines" has_codes mono "B_ " 4
check "monochrome: 70h is reverse video, not a colour" has_codes mono "4_ " 7
check "monochrome: 70h gives no colour" eval '! has_codes mono "4_ " 30'
tm send-keys -t mono C-q

finish "screen fixture"
