#!/usr/bin/env bash
# Runs the real kdxcfg in tmux at 80x25 as a user would: presses the keys of
# the common flows, reads the screen row by row and column by column, and
# compares the KDX.CFG left behind byte for byte with one built here. Each
# run gets a fresh program directory holding a copy of the binary, since
# KDX.CFG lives beside the program file. Uses a tmux server of its own.
# Usage: editor_tmux_test.sh PATH-TO-kdxcfg
set -uo pipefail
program=${1:?usage: editor_tmux_test.sh PATH-TO-kdxcfg}
scratch=$(mktemp -d)
source "$(dirname "$0")/tmux_lib.sh" editor
source "$(dirname "$0")/../lib/kdx_cfg.sh"  # cfg_line

session=""  # the session the checks are about
dumped=""   # the sessions whose screen a failure has already shown
on_failure() {
  if [ -n "$session" ] && [[ " $dumped " != *" $session "* ]]; then
    dumped="$dumped $session"
    echo "  screen of $session (rows numbered):"
    tm capture-pane -p -t "$session" 2>/dev/null | cat -n | sed 's/^/  /'
  fi
}

# Screen rows count from 1; -N keeps the blanks at the end of a row, so that
# a prompt's trailing blanks can be checked too.
row() { tm capture-pane -p -N -t "$session" | sed -n "$1p"; }
at() {  # at ROW COLUMN TEXT: TEXT stands on the screen from there
  local line
  line=$(row "$1")
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ]
}
blank() {  # blank FIRST-ROW LAST-ROW: nothing but blanks on those rows
  local r
  for ((r = $1; r <= $2; r++)); do
    [[ "$(row "$r")" =~ ^\ *$ ]] || return 1
  done
}
cursor_at() {  # cursor_at ROW COLUMN
  [ "$(tm display-message -p -t "$session" '#{cursor_y} #{cursor_x}')" = "$(($1 - 1)) $(($2 - 1))" ]
}
# The colour codes of a row, as tmux gives them back.
coloured_row() { tm capture-pane -p -e -t "$session" | sed -n "$1p"; }
highlighted() {  # highlighted ROW TEXT: black on light grey from column 5
  [[ "$(coloured_row "$1")" == *$'\e[30m\e[47m'"$2"* ]]
}
shows() { tm capture-pane -p -t "$session" | grep -qF -- "$1"; }
lacks() { ! shows "$1"; }
ended() { wait_for shows "exit=$1"; }

# Sends keys: a tmux key name, or -l TEXT. Escape always goes alone, and the
# caller waits for its effect before the next key, since Escape and a key
# close behind it read as Alt+key.
press() { tm send-keys -t "$session" "$@"; }

# A fresh directory holding a copy of the program.
program_dir() {  # program_dir NAME
  local dir="$scratch/$1"
  mkdir -p "$dir"
  cp "$program" "$dir/kdxcfg"
  printf '%s' "$dir"
}
# The names in a directory, hidden ones too, sorted, on one line.
files_in() { find "$1" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd ' '; }
# Starts SESSION in DIRECTORY running COMMAND under a shell that reports the
# exit code on the screen and then stays (a pane's own exit is not reliably
# seen by tmux).
# The terminal is 80x25 unless $rows says otherwise.
start() {  # start SESSION DIRECTORY COMMAND
  session=$1
  tm new-session -d -x 80 -y "${rows:-25}" -s "$1" -c "$2" \
    "sh -c 'env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 $3; echo exit=\$?; exec sleep 600'"
}

title="Norvo Keydex Viewer (KDX) Configuration Utility v1.0"
key_line="ESC-Quit    INS-Add New    DEL-Delete    F1-Help    F3-Edit"
frame_top="╔$(printf '═%.0s' {1..67})╗"
frame_bottom="╚$(printf '═%.0s' {1..67})╝"
frame_side="║$(printf ' %.0s' {1..67})║"

# The main screen with ENTRIES list lines (each "EXT  VIEWER"), the first
# one highlighted: title, heading, a frame around them with one empty row,
# nothing more down to the key line. $highlight names the check of the
# highlight (highlighted, unless set).
main_screen() {  # main_screen NAME LINE...
  local name=$1
  shift
  local n=$# r=5 line
  check "$name: the title on row 1" at 1 1 "$title"
  check "$name: the heading at row 3, column 5" at 3 5 "Ext   Viewer"
  check "$name: the frame's top edge on row 4, columns 3 to 71" at 4 3 "$frame_top"
  for line in "$@"; do
    check "$name: row $r: the sides and \"$line\" from column 5" \
      at "$r" 3 "║ $(printf '%-65s' "$line") ║"
    r=$((r + 1))
  done
  check "$name: the empty row $r inside the frame" at "$r" 3 "$frame_side"
  check "$name: the frame's bottom edge on row $((r + 1))" at $((r + 1)) 3 "$frame_bottom"
  check "$name: rows $((r + 2)) to 23 are blank" blank $((r + 2)) 23
  check "$name: the key line on row 24" at 24 1 "$key_line"
  if [ "$n" -gt 0 ]; then
    check "$name: entry 1 is highlighted" "${highlight:-highlighted}" 5 "$1"
  fi
}

# Answers the save question (already on screen) with ANSWER and Enter.
answer_save() {  # answer_save FLOW ANSWER
  check "$1: \"Save Changes?  \" at row 18, column 5" wait_for at 18 5 "Save Changes?  "
  check "$1: the answer is typed from column 20" cursor_at 18 20
  press -l "$2"
  check "$1: the answer $2 is echoed at column 20" wait_for at 18 20 "$2"
  press Enter
  check "$1: exit code 0" ended 0
}

# --------------------------------------------------------- the typical edit
dir=$(program_dir typical)
{ cfg_line PDF 'MUPDF ~'; cfg_line BAT 'LESS ~'; } >"$dir/KDX.CFG"
start typical "$dir" ./kdxcfg
if ! wait_for at 24 1 "$key_line"; then
  fail "kdxcfg did not come up"
  finish "editor end to end"
fi
main_screen "typical edit, at start (sorted)" "BAT  LESS ~" "PDF  MUPDF ~"
check "typical edit: at start the cursor stays after the key line" cursor_at 24 60

press IC
check "typical edit: Insert puts the cursor in the Ext field at row 19, column 15" \
  wait_for cursor_at 19 15
check "typical edit: \"Add:\" at row 17, column 5" at 17 5 "Add:"
check "typical edit: \"Ext:\" at row 19, column 5" at 19 5 "Ext:"
press -l txt
check "typical edit: the full Ext field ends by itself, the cursor in the Viewer field" \
  wait_for cursor_at 20 15
check "typical edit: the extension comes back in capitals" at 19 15 "TXT"
check "typical edit: \"Viewer:\" at row 20, column 5" at 20 5 "Viewer:"
press -l "less ~"
check "typical edit: the viewer is shown in capitals as typed" wait_for at 20 15 "LESS ~"
press Enter
check "typical edit: back on the main screen with TXT" wait_for at 7 5 "TXT  LESS ~"
main_screen "typical edit, after the Add" "BAT  LESS ~" "PDF  MUPDF ~" "TXT  LESS ~"

press Escape
answer_save "typical edit" y
{ cfg_line BAT 'LESS ~'; cfg_line PDF 'MUPDF ~'; cfg_line TXT 'LESS ~'; } >"$scratch/typical.expected"
check "typical edit: KDX.CFG sorted with the new TXT line, byte for byte" \
  cmp "$scratch/typical.expected" "$dir/KDX.CFG"
check "typical edit: no file left beside KDX.CFG" \
  test "$(files_in "$dir")" = "KDX.CFG kdxcfg"

# ---------------------------------------------------------- the help page
dir=$(program_dir help)
{ cfg_line TXT 'LESS ~'; cfg_line '#' 'VIEW ~'; } >"$dir/KDX.CFG"
cp "$dir/KDX.CFG" "$scratch/help.original"
touch -d '2001-02-03 04:05:06' "$dir/KDX.CFG"
before=$(stat -c '%i %Y' "$dir/KDX.CFG")
start help "$dir" ./kdxcfg
wait_for at 24 1 "$key_line"
press F1
# Printed one line a row, the last line end scrolls the page up by one row.
help_rows=(
  ""
  "KDXCFG is used to configure the Norvo Keydex Viewer.  KDX serves as a"
  "selective interface between files and viewers (or other utilities)."
  "To configure the program, specify an extension and a viewer/utility."
  "The viewer name can be explicit, such as C:\\UTILS\\LIST.COM,"
  "or implied, such as just LIST.COM.  An explicity named viewer"
  "will run faster because DOS will not need to search the PATH to"
  "execute the program."
  ""
  "Use ESC to quit KDXCFG"
  "    INS to add a new entry"
  "    DEL to delete the highlighted entry"
  "    F1  for help (this screen)."
  "    F3  to edit the highlighted entry"
  ""
  "To specify additional commands for a viewer, consider this example:"
  "    myviewer ~ /NOF /NH"
  "The tilde (~) will be where KDX puts the file name when it calls the"
  "viewer to run."
  ""
  "Specify one entry with an extension of # to be the default"
  "viewer when an unknown extension is used."
  ""
  ""
)
check "help: the page is up, its first line on row 2" wait_for at 2 1 "${help_rows[1]}"
check "help: the cursor waits at row 24, column 1" wait_for cursor_at 24 1
for ((r = 1; r <= 24; r++)); do
  text=${help_rows[r - 1]}
  check "help: row $r is exactly \"$text\"" test "$(row "$r" | sed 's/ *$//')" = "$text"
done
check "help: the title has scrolled off" lacks "$title"
press Down  # an extended key ends the wait too
check "help: any key brings the main screen back" wait_for at 24 1 "$key_line"
main_screen "help, afterwards" "#    VIEW ~" "TXT  LESS ~"
press Escape
check "help: Escape quits at once, no question, exit code 0" ended 0
check "help: the save question was never shown" lacks "Save Changes"
check "help: KDX.CFG is untouched, byte for byte" cmp "$scratch/help.original" "$dir/KDX.CFG"
check "help: KDX.CFG was not written (same file, same time)" \
  test "$(stat -c '%i %Y' "$dir/KDX.CFG")" = "$before"

# --------------------------------------------------------------- a Delete
dir=$(program_dir delete)
{ cfg_line TXT 'LESS ~'; cfg_line PDF 'MUPDF ~'; cfg_line BAT 'CAT ~'; } >"$dir/KDX.CFG"
start delete "$dir" ./kdxcfg
wait_for at 24 1 "$key_line"
main_screen "delete, at start" "BAT  CAT ~" "PDF  MUPDF ~" "TXT  LESS ~"
press Down
check "delete: Down moves the highlight to PDF" wait_for highlighted 6 "PDF  MUPDF ~"
press DC
check "delete: the question waits at row 19 after its prompt" wait_for cursor_at 19 34
check "delete: \"DELETE:\" at row 17, column 5" at 17 5 "DELETE:"
check "delete: \"Delete the highlighted item? \" at row 19, column 5" \
  at 19 5 "Delete the highlighted item? "
press -l y
check "delete: the answer is echoed after the prompt" wait_for at 19 34 "y"
press Enter
check "delete: the list closes up, TXT on row 6" wait_for at 6 5 "TXT  LESS ~"
main_screen "delete, afterwards" "BAT  CAT ~" "TXT  LESS ~"
check "delete: PDF is gone from the screen" lacks "MUPDF"
press Escape
answer_save "delete" y
{ cfg_line BAT 'CAT ~'; cfg_line TXT 'LESS ~'; } >"$scratch/delete.expected"
check "delete: KDX.CFG without the PDF line, byte for byte" \
  cmp "$scratch/delete.expected" "$dir/KDX.CFG"

# -------------------------------------- a DOS tree with lower-case names
# As mtools or unzip leave it: kdx.cfg is the file KDX.CFG names; the save
# replaces it under its own name and makes no second KDX.CFG.
dir=$(program_dir lower)
{ cfg_line TXT 'LESS ~'; cfg_line PDF 'MUPDF ~'; } >"$dir/kdx.cfg"
start lower "$dir" ./kdxcfg
wait_for at 24 1 "$key_line"
main_screen "lower-case kdx.cfg, at start" "PDF  MUPDF ~" "TXT  LESS ~"
press DC
wait_for cursor_at 19 34
press -l y
press Enter
check "lower-case kdx.cfg: PDF deleted" wait_for at 5 5 "TXT  LESS ~"
press Escape
answer_save "lower-case kdx.cfg" y
check "lower-case kdx.cfg: saved as kdx.cfg, no second file" \
  test "$(files_in "$dir")" = "kdx.cfg kdxcfg"
cfg_line TXT 'LESS ~' >"$scratch/lower.expected"
check "lower-case kdx.cfg: the table saved in it, byte for byte" \
  cmp "$scratch/lower.expected" "$dir/kdx.cfg"

# --------------------------------------------- 80x24 and a resize below it
# The program writes rows 1 to 24 only, so 80x24 shows all of it. One
# column less gets the notice alone on a cleared screen; back at 80x24
# every cell is as it was, colours too.
dir=$(program_dir rows24)
{ cfg_line TXT 'LESS ~'; cfg_line PDF 'MUPDF ~'; } >"$dir/KDX.CFG"
rows=24 start rows24 "$dir" ./kdxcfg
check "80x24: the key line on row 24" wait_for at 24 1 "$key_line"
main_screen "80x24" "PDF  MUPDF ~" "TXT  LESS ~"
check "80x24: no notice" lacks "needs a terminal"
tm capture-pane -p -e -t rows24 >"$scratch/rows24.before"
notice_alone() {
  at 1 1 "kdxcfg needs a terminal of at least 80x24; this one is 79x24." && blank 2 2 &&
    at 3 1 "Keys are ignored until it is large enough." && blank 4 24
}
tm resize-window -t rows24 -x 79 -y 24
check "79x24: the notice alone on a cleared screen (no tmux hint: no row is lacking)" \
  wait_for notice_alone
check "79x24: nothing of the key line is left" lacks "F1-Help"
tm resize-window -t rows24 -x 80 -y 24
whole_again() { tm capture-pane -p -e -t rows24 | cmp -s - "$scratch/rows24.before"; }
check "back at 80x24: every cell as before the resize" wait_for whole_again
press Escape
check "80x24: Escape quits" ended 0

# ------------------------------ 80x23: no key acted on while it is hidden
# tmux's status line in an 80x24 window leaves 80x23: the notice, with the
# way to get the row back, and not one key reaches the program. The keys
# that would delete the first entry and save are counted, one at a time,
# as ignored; at 80x25 the main screen is back as it was, and Escape quits
# without a question, since no command ran.
dir=$(program_dir rows23)
{ cfg_line TXT 'LESS ~'; cfg_line PDF 'MUPDF ~'; } >"$dir/KDX.CFG"
cp "$dir/KDX.CFG" "$scratch/rows23.original"
rows=23 start rows23 "$dir" ./kdxcfg
check "80x23: the notice" \
  wait_for at 1 1 "kdxcfg needs a terminal of at least 80x24; this one is 80x23."
check "80x23: under tmux it says how to get the row back" \
  eval 'shows "'"'tmux set status off'"'" && shows "a larger window."'
check "80x23: keys are ignored, none so far" shows "Keys are ignored until it is large enough."
count=0
for key in DC y Enter Escape y Enter; do
  if [ "$key" = y ]; then press -l y; else press "$key"; fi
  count=$((count + 1))
  check "80x23: key $count ($key) is ignored and counted" wait_for shows "; $count ignored so far."
done
check "80x23: the program is still running" lacks "exit="
tm resize-window -t rows23 -x 80 -y 25
check "80x25: the main screen is back" wait_for at 24 1 "$key_line"
main_screen "80x25 after the keys typed at 80x23" "PDF  MUPDF ~" "TXT  LESS ~"
check "80x25: no notice, no dialog" eval 'lacks "needs a terminal" && lacks "DELETE:"'
press Escape
check "80x25: Escape quits without a question (no command ran)" ended 0
check "80x23: the save question was never shown" lacks "Save Changes"
check "80x23: KDX.CFG is unchanged, byte for byte" cmp "$scratch/rows23.original" "$dir/KDX.CFG"
check "80x23: nothing else in the directory" test "$(files_in "$dir")" = "KDX.CFG kdxcfg"

# Keys typed while the notice showed but not yet read when the terminal is
# large again are dropped too: kdxcfg is stopped at 80x23, the keys wait
# in the terminal, the window grows to 80x25, and kdxcfg goes on, meeting
# the resize and the waiting keys at once.
dir=$(program_dir waiting)
{ cfg_line TXT 'LESS ~'; cfg_line PDF 'MUPDF ~'; } >"$dir/KDX.CFG"
cp "$dir/KDX.CFG" "$scratch/waiting.original"
rows=23 start waiting "$dir" ./kdxcfg
wait_for shows "Keys are ignored until it is large enough."
shell=$(tm display-message -p -t waiting '#{pane_pid}')
pid=$(cat "/proc/$shell/task/$shell/children")
kill -STOP "$pid"
press DC
press -l y
press Enter
tm resize-window -t waiting -x 80 -y 25
kill -CONT "$pid"
check "waiting keys: the main screen comes back at 80x25" wait_for at 24 1 "$key_line"
main_screen "waiting keys, nothing deleted" "PDF  MUPDF ~" "TXT  LESS ~"
press Down
check "waiting keys: a key typed now acts (Down highlights TXT)" wait_for highlighted 6 "TXT  LESS ~"
press Escape
check "waiting keys: Escape quits without a question (no command ran)" ended 0
check "waiting keys: KDX.CFG is unchanged" cmp "$scratch/waiting.original" "$dir/KDX.CFG"

# ------------------------------------------- a KDX.CFG with Linux line ends
# Lines ended by a line feed alone, of any length, as a Linux editor or a
# script writes them: one row per line, and the save writes CR LF lines of
# 65 characters.
dir=$(program_dir lf)
printf 'TXT  LESS ~\nPDF  MUPDF ~\nBAT  CAT ~\n' >"$dir/KDX.CFG"
start lf "$dir" ./kdxcfg
wait_for at 24 1 "$key_line"
main_screen "LF line ends, one row per line" "BAT  CAT ~" "PDF  MUPDF ~" "TXT  LESS ~"
check "LF line ends: no line-feed glyph on the screen" lacks "◙"
press DC
wait_for cursor_at 19 34
press -l y
press Enter
check "LF line ends: BAT deleted" wait_for at 5 5 "PDF  MUPDF ~"
press Escape
answer_save "LF line ends" y
{ cfg_line PDF 'MUPDF ~'; cfg_line TXT 'LESS ~'; } >"$scratch/lf.expected"
check "LF line ends: saved as CR LF lines of 65 characters, byte for byte" \
  cmp "$scratch/lf.expected" "$dir/KDX.CFG"
hex=$(od -An -v -tx1 "$dir/KDX.CFG" | tr -s ' \n' ' ')
check "LF line ends: od shows each line feed after a carriage return (2 of 2)" \
  test "$(grep -o ' 0a' <<<"$hex" | wc -l) $(grep -o ' 0d 0a' <<<"$hex" | wc -l)" = "2 2"

# ------------------------------- typed characters that cannot be stored
# In LANG=C the UTF-8 of é is two bytes with no code page 437 letter: they
# are not stored, and after the end standard error says so and why, before
# the line about the save.
dir=$(program_dir locale)
cfg_line TXT 'LESS ~' >"$dir/KDX.CFG"
start locale "$dir" "env LANG=C LC_ALL=C ./kdxcfg 2>../locale.err"
wait_for at 24 1 "$key_line"
press F3
wait_for at 19 5 "Ext:"
press Enter
press -l 'é'
press Enter
check "LANG=C: back on the main screen, the viewer as it was" \
  wait_for eval 'lacks "Viewer:" && at 5 5 "TXT  LESS ~ "'
press Escape
wait_for at 18 5 "Save Changes?  "
press -l n
press Enter
check "LANG=C: quits with exit code 0" ended 0
check "LANG=C: standard error tells of the bytes not stored, then of the save" \
  test "$(cat "$scratch/locale.err")" = "kdxcfg: 2 typed bytes were not stored: no code page 437 letter in the locale's ANSI_X3.4-1968 (a terminal that sends UTF-8 needs a UTF-8 LANG)
kdxcfg: nothing was saved"

# ------------------------------------------------ start-up without a file
dir=$(program_dir nofile)
start nofile "$dir" ./kdxcfg
check "no file: the Add dialog comes up, the cursor in the Ext field at row 19, column 15" \
  wait_for cursor_at 19 15
check "no file: the title on row 1" at 1 1 "$title"
check "no file: rows 2 to 16 are blank" blank 2 16
check "no file: \"Add:\" at row 17, column 5" at 17 5 "Add:"
check "no file: \"Ext:\" at row 19, column 5" at 19 5 "Ext:"
check "no file: no key line yet" blank 24 24
press Escape
check "no file: Escape leads to the main screen" wait_for at 24 1 "$key_line"
main_screen "no file, empty list"
press Escape
answer_save "no file" n
check "no file: no KDX.CFG was created" test ! -e "$dir/KDX.CFG"
check "no file: nothing was left in the program directory" \
  test "$(files_in "$dir")" = "kdxcfg"

# --------------------------------------- started from another directory
dir=$(program_dir elsewhere/program)
cwd="$scratch/elsewhere/current"
mkdir -p "$cwd"
cfg_line COM 'RUN ~' >"$dir/KDX.CFG"
# A KDX.CFG in the current directory that must be neither read nor written.
cfg_line DOC 'DECOY ~' >"$cwd/KDX.CFG"
cp "$cwd/KDX.CFG" "$scratch/decoy.original"
start elsewhere "$cwd" ../program/kdxcfg
wait_for at 24 1 "$key_line"
main_screen "another directory: the program's own KDX.CFG is shown" "COM  RUN ~"
press IC
wait_for cursor_at 19 15
press -l gif
wait_for cursor_at 20 15
press -l "feh ~"
wait_for at 20 15 "FEH ~"
press Enter
check "another directory: the new entry is listed" wait_for at 6 5 "GIF  FEH ~"
press Escape
answer_save "another directory" y
{ cfg_line COM 'RUN ~'; cfg_line GIF 'FEH ~'; } >"$scratch/elsewhere.expected"
check "another directory: the KDX.CFG beside the program is written" \
  cmp "$scratch/elsewhere.expected" "$dir/KDX.CFG"
check "another directory: the current directory's KDX.CFG is untouched" \
  cmp "$scratch/decoy.original" "$cwd/KDX.CFG"

# ------------------------------------------- --dir: KDX.CFG in another place
# The program's own directory holds a KDX.CFG that must be neither read nor
# written; the one in the other directory is shown, edited and saved.
dir=$(program_dir dir/program)
other="$scratch/dir/dos install"
mkdir -p "$other"
cfg_line TXT 'LIST.COM ~' >"$dir/KDX.CFG"
cp "$dir/KDX.CFG" "$scratch/dir.own"
{ cfg_line GIF 'SHOWPIC.EXE ~ /NOF'; cfg_line '#' 'C:\UTILS\LIST.COM ~'; } >"$other/KDX.CFG"
start dir "$dir" "./kdxcfg --dir='\''$other'\''"
wait_for at 24 1 "$key_line"
main_screen "--dir: the other directory's KDX.CFG is shown" "#    C:\\UTILS\\LIST.COM ~" \
  "GIF  SHOWPIC.EXE ~ /NOF"
press Down F3
wait_for cursor_at 19 15
press Enter
check "--dir: F3 edits the GIF viewer" wait_for at 20 15 "SHOWPIC.EXE ~ /NOF"
press M-c
check "--dir: Alt+C clears the field" wait_for at 20 14 "$(printf ' %.0s' {1..61})"
press -l junk
check "--dir: typed into the cleared field" wait_for at 20 15 "JUNK "
press M-r
check "--dir: Alt+R brings the viewer back" wait_for at 20 15 "SHOWPIC.EXE ~ /NOF"
press End
press -l " /NH"
check "--dir: End, then more typed" wait_for at 20 15 "SHOWPIC.EXE ~ /NOF /NH"
press Enter
check "--dir: the edited entry is listed" wait_for at 6 5 "GIF  SHOWPIC.EXE ~ /NOF /NH"
press Escape
answer_save "--dir" y
{ cfg_line '#' 'C:\UTILS\LIST.COM ~'; cfg_line GIF 'SHOWPIC.EXE ~ /NOF /NH'; } >"$scratch/dir.expected"
check "--dir: KDX.CFG saved in the other directory, byte for byte" \
  cmp "$scratch/dir.expected" "$other/KDX.CFG"
check "--dir: nothing else left there" test "$(files_in "$other")" = "KDX.CFG"
check "--dir: the program's own KDX.CFG is untouched" cmp "$scratch/dir.own" "$dir/KDX.CFG"
check "--dir: nothing new in the program's own directory" \
  test "$(files_in "$dir")" = "KDX.CFG kdxcfg"

# A directory without KDX.CFG starts with Add, as the program's own does.
dir=$(program_dir dir-empty/program)
other="$scratch/dir-empty/other"
mkdir -p "$other"
start dir-empty "$dir" "./kdxcfg --dir=../other"
check "--dir without KDX.CFG: the Add dialog comes up" wait_for cursor_at 19 15
press -l bat
wait_for cursor_at 20 15
press -l "view.com ~"
wait_for at 20 15 "VIEW.COM ~"
press Enter
check "--dir without KDX.CFG: the new entry is listed" wait_for at 5 5 "BAT  VIEW.COM ~"
press Escape
answer_save "--dir without KDX.CFG" y
check "--dir without KDX.CFG: KDX.CFG created there" \
  cmp <(cfg_line BAT 'VIEW.COM ~') "$other/KDX.CFG"
check "--dir without KDX.CFG: none beside the program" test "$(files_in "$dir")" = "kdxcfg"

# The length limit of the program's directory holds for DIR too.
dir=$(program_dir dir-long/program)
other="$scratch/dir-long/$(printf 'd%.0s' {1..100})/$(printf 'e%.0s' {1..100})"
mkdir -p "$other"
start dir-long "$dir" "./kdxcfg --dir=$other 2>../stderr"
check "--dir too long: exit code 255" ended 255
check "--dir too long: says why" \
  grep -qF "The program's directory has too long a path for KDX.CFG" "$scratch/dir-long/stderr"
check "--dir too long: nothing written there" test -z "$(files_in "$other")"

# ------------------------------------------------- --adapter: other displays
dir=$(program_dir adapters)
{ cfg_line TXT 'LIST.COM ~'; cfg_line BAT 'VIEW.COM ~'; } >"$dir/KDX.CFG"
# Colour codes: a foreground or background other than the light grey on
# black that a monochrome screen is shown in.
coloured() { [[ "$(tm capture-pane -p -e -t "$session")" =~ $'\e['(3[0-6]|4[1-7])m ]]; }
reverse_row() { [[ "$(coloured_row "$1")" == *$'\e[7m'"$2"* ]]; }
start hercules "$dir" "./kdxcfg --adapter=hercules"
wait_for at 24 1 "$key_line"
highlight=reverse_row main_screen "--adapter=hercules, the highlight in reverse video" \
  "BAT  VIEW.COM ~" "TXT  LIST.COM ~"
check "--adapter=hercules: no colours anywhere" eval '! coloured'
press Escape
check "--adapter=hercules: Escape quits" ended 0

start cga "$dir" "./kdxcfg --adapter=cga"
wait_for at 24 1 "$key_line"
main_screen "--adapter=cga" "BAT  VIEW.COM ~" "TXT  LIST.COM ~"
press Escape
check "--adapter=cga: Escape quits" ended 0

finish "editor end to end"
