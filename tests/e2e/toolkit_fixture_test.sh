#!/usr/bin/env bash
# Runs the toolkit fixture in tmux at 80x25 and checks what a user sees: the
# double-line frame, the pick list scrolling inside it with its highlight,
# and a field being edited with the cursor on it. Uses a tmux server of its
# own, never the user's.
# Usage: toolkit_fixture_test.sh PATH-TO-toolkit_fixture
set -uo pipefail
fixture=${1:?usage: toolkit_fixture_test.sh PATH-TO-toolkit_fixture}
source "$(dirname "$0")/tmux_lib.sh" toolkit

screen() { tm capture-pane -p -t fixture; }
row() { screen | sed -n "$1p"; }
# Row `1` with its colours: the SGR sequences tmux reports, made visible.
coloured_row() { tm capture-pane -p -e -t fixture | sed -n "$1p" | sed 's/\x1b\[\([0-9;]*\)m/<\1>/g'; }
row_is() { [ "$(row "$1")" = "$2" ]; }
shows() { screen | grep -qF -- "$1"; }
# The highlight (black on light grey) starts at column 5 of row `1`.
highlighted() { coloured_row "$1" | grep -qE '^  ║ <30><47>'"$2"; }
plain() { ! coloured_row "$1" | grep -qF '<30><47>'; }
cursor_at() { [ "$(tm display-message -p -t fixture '#{cursor_y},#{cursor_x} #{cursor_flag}')" = "$1" ]; }

tm new-session -d -x 80 -y 25 -s fixture \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color $fixture; echo exit=\$?; exec sleep 600"
if ! wait_for shows "Toolkit fixture"; then
  fail "the fixture did not come up"
  screen
  finish "toolkit fixture"
fi

# The frame of rows 4 to 16 and columns 3 to 71: corners meet, sides straight.
edge=$(printf '═%.0s' $(seq 67))
check "top edge" row_is 4 "  ╔${edge}╗"
check "bottom edge" row_is 16 "  ╚${edge}╝"
side_row() { row "$1" | grep -qE '^  ║.{67}║$'; }
for r in $(seq 5 15); do
  check "sides of row $r at columns 3 and 71" side_row "$r"
done
check "empty row inside the frame" row_is 15 "  ║$(printf ' %.0s' $(seq 67))║"

check "first window, item 1 highlighted" highlighted 5 "ITEM 01"
check "item 10 on the last row" wait_for shows "║ ITEM 10"

tm send-keys -t fixture PgDn
check "PgDn: window from item 11, item 11 highlighted" wait_for highlighted 5 "ITEM 11"
check "PgDn: item 20 on the last row" row_is 14 "  ║ ITEM 20  viewer of item 20                                        ║"
tm send-keys -t fixture Down
check "Down: item 12 highlighted" wait_for highlighted 6 "ITEM 12"
check "Down: item 11 back to normal" plain 5

tm send-keys -t fixture Enter
check "Enter: the field on row 19 at column 15, highlighted" \
  wait_for eval 'coloured_row 19 | grep -qF "    Edit:     <30><47>ITE<37><40>"'
check "the cursor on the field's first cell, shown" cursor_at "18,14 1"
tm send-keys -t fixture -l t
check "typing moves the cursor" wait_for cursor_at "18,15 1"
tm send-keys -t fixture -l xt
check "typed full, the field ends with T (84)" wait_for shows "field ended with 84"
check "the field repainted in the normal attribute" \
  eval 'coloured_row 19 | grep -qF "    Edit:     TXT"'
check "the list shows the edited item, selected on the window's first row" \
  wait_for highlighted 5 "TXTM 12"

echo "Screen with the list and the edited field:"
screen

tm send-keys -t fixture Escape
check "Escape ends the fixture with exit code 0" wait_for shows "exit=0"

finish "toolkit fixture"
