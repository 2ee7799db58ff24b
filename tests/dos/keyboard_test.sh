#!/usr/bin/env bash
# KDXCFG.EXE typed at with a real keyboard. DOSBox (DOS_MACHINE=dosbox, the
# default) runs in an X server of its own (Xvfb), its window gets the input
# focus, and xdotool presses the keys through XTEST, so that SDL hands
# DOSBox real key events; DOSBox-X (DOS_MACHINE=dosbox-x) gets the same keys
# as key events of its own (dosbox_x_run.js's key plan). Either way they
# pass the emulated keyboard controller and the program reads them from the
# BIOS (INT 16h) as a user's keys. Two runs, each on a fresh C: drive, each
# ending with Escape and a save:
#   1. No KDX.CFG, started in C:\KDX: the first Add, Insert of two more
#      entries, F3 with Alt+C in the viewer field, Delete answered y, F1 and
#      a key, Escape and y.
#   2. KDX.CFG in C:\KDX, started from C:\OTHER as C:\KDX\KDXCFG: an Insert,
#      Escape and y; the file beside the program is read and written, and
#      nothing is left in the current directory.
# KDX.CFG is compared byte for byte with the file built here, and the exit
# code of KDXCFG is read back through ERRORLEVEL.
# Usage: keyboard_test.sh PATH-TO-KDXCFG.EXE [DIRECTORY-FOR-SCREENSHOTS]
# Exits 77 (skipped) when Xvfb is installed but cannot start a server (DOSBox).
set -uo pipefail
program=${1:?usage: keyboard_test.sh PATH-TO-KDXCFG.EXE [DIRECTORY-FOR-SCREENSHOTS]}
shots=${2:-}
source "$(dirname "$0")/dosbox_lib.sh"
source "$(dirname "$0")/../lib/scratch.sh"
source "$(dirname "$0")/../lib/xvfb.sh"

scratch_start
dosbox_pid=""
stop_at_exit dosbox_pid

run=""  # the run the checks are about

# ------------------------------------------------------------ the X server
# An X server of the test's own, bounded in case this script is killed
# before its cleanup (DOSBox is too).
start_x_server() {
  need_tools Xvfb xdotool dosbox
  xvfb_start "$scratch" 800x600x24 400 || exit 77
}
[ "$DOS_MACHINE" = dosbox-x ] || start_x_server

# Pictures of the X screen for a failed run: snap takes one (with xwd, when
# installed), keep_screens keeps the run's pictures in the directory given
# as the second argument, as PNG when convert is there.
snap() {  # snap NAME
  if [ "$DOS_MACHINE" = dosbox-x ]; then
    echo "shot $run-$1" >>"$plan"
    return 0
  fi
  command -v xwd >/dev/null 2>&1 && xwd -root -out "$scratch/$run-$1.xwd" 2>/dev/null
  return 0
}
keep_screens() {
  local picture name
  [ -n "$shots" ] || return 0
  mkdir -p "$shots"
  for picture in "$scratch/$run"-*.png; do
    [ -e "$picture" ] || continue
    cp "$picture" "$shots/" && echo "  screen: $shots/$(basename "$picture")"
  done
  for picture in "$scratch/$run"-*.xwd; do
    [ -e "$picture" ] || continue
    name=$(basename "$picture" .xwd)
    if command -v convert >/dev/null 2>&1 && convert "xwd:$picture" "png:$shots/$name.png"; then
      echo "  screen: $shots/$name.png"
    else
      cp "$picture" "$shots/" && echo "  screen: $shots/$name.xwd"
    fi
  done
}

# ------------------------------------------------------------ DOSBox runs
# Starts DOSBox (machine vgaonly) on DRIVE as C:, running the DOS commands
# from C:\ and then recording KDXCFG's exit code in C:\EXIT.TXT, and waits
# until the program runs in its window and the window has the input focus
# (dosbox_start_in_x).
#
# DOSBox-X's run is laid out instead: its commands, and a key plan that
# waits for the program, which the keys below add to; end_run runs it.
start_dosbox() {  # start_dosbox DRIVE COMMAND...
  local drive=$1
  shift
  local conf="$scratch/$run.conf" recorder
  mapfile -t recorder < <(dosbox_errorlevel_commands 'C:\EXIT.TXT')
  dosbox_write_conf vgaonly "$conf"
  if [ "$DOS_MACHINE" = dosbox-x ]; then
    x_drive=$drive
    x_commands=("$@" "${recorder[@]}")
    plan="$scratch/$run.plan"
    printf '%s\n' 'wait KDXCFG' 'sleep 1' >"$plan"
    return 0
  fi
  # In [autoexec], since DOSBox 0.74 runs at most 11 -c commands.
  printf '%s\n' "mount c \"$drive\"" 'c:' "$@" "${recorder[@]}" exit >>"$conf"
  dosbox_start_in_x "$conf" "$scratch/$run.log" KDXCFG || return 1
  # The program reads the keyboard only after its first screen is drawn;
  # keys typed before are kept in the BIOS buffer, but that holds 15.
  sleep 1
}

# Keys go one by one, 0.15 s apart (xdotool key names: Insert, F3, alt+c,
# Return ...); text goes character by character. After a key that makes the
# program draw a new screen, pause: the BIOS keeps what is typed ahead, but
# DOSBox runs the program at a fixed, modest speed.
keys() {
  if [ "$DOS_MACHINE" = dosbox-x ]; then echo "key $*" >>"$plan"; else xdotool key --delay 150 "$@"; fi
}
text() {
  if [ "$DOS_MACHINE" = dosbox-x ]; then echo "text $1" >>"$plan"; else xdotool type --delay 150 "$1"; fi
}
redraw() {
  if [ "$DOS_MACHINE" = dosbox-x ]; then echo "sleep 0.7" >>"$plan"; else sleep 0.7; fi
}

# Waits up to 60 s for DOSBox to end after the program's last key.
wait_dosbox() {
  wait_for -t 60 -i 0.1 dosbox_ended || return 1
  wait "$dosbox_pid" 2>/dev/null
  dosbox_pid=""
}

# Ends a run: DOSBox must have quit by itself (KDXCFG ended, the commands
# after it ran); otherwise the screen is kept and DOSBox is stopped.
end_run() {
  if [ "$DOS_MACHINE" = dosbox-x ]; then
    if node "$DOSBOX_LIB_DIR/dosbox_x_run.js" --conf "$scratch/$run.conf" --drive "$x_drive" \
      --log "$scratch/$run.log" --plan "$plan" --shots "$scratch" -- "${x_commands[@]}"; then
      pass
    else
      fail "$run: KDXCFG ends and DOSBox-X exits after the last key ($(tail -2 "$scratch/$run.log"))"
    fi
    return
  fi
  if wait_dosbox; then
    pass
  else
    fail "$run: KDXCFG ends and DOSBox exits after the last key"
    snap stuck
    kill "$dosbox_pid" 2>/dev/null
    wait "$dosbox_pid" 2>/dev/null
    dosbox_pid=""
  fi
}

# The end of a run, on the main screen: Escape and y save the table, and
# the program ends (end_run).
save_and_end() {
  snap main-screen
  keys Escape
  redraw
  text y
  keys Return
  end_run
}

# The names in a directory, sorted, on one line.
files_in() { find "$1" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd ' '; }
# The exit code that the DOS commands after KDXCFG recorded.
exit_code() { dosbox_exit_code "$1/EXIT.TXT"; }
same_file() {  # same_file EXPECTED ACTUAL: byte for byte, with both in hex on a difference
  cmp -s "$1" "$2" && return 0
  echo "  expected:"
  od -A d -c "$1" | sed 's/^/    /'
  echo "  found:"
  if [ -e "$2" ]; then od -A d -c "$2" | sed 's/^/    /'; else echo "    (no file)"; fi
  return 1
}

# A fresh C: drive holding C:\KDX\KDXCFG.EXE and an empty C:\OTHER.
new_drive() {  # new_drive NAME
  local drive="$scratch/$1"
  mkdir -p "$drive/KDX" "$drive/OTHER"
  cp "$program" "$drive/KDX/KDXCFG.EXE"
  printf '%s' "$drive"
}

# ------------------------------------------- 1. the first start, no KDX.CFG
run=first-start
failed_before=$failed
drive=$(new_drive "$run")
if start_dosbox "$drive" 'cd \KDX' 'KDXCFG'; then
  # The Add dialog of the start-up: typed full, the extension field ends by
  # itself and the viewer field follows.
  text txt
  text 'less -r ~'
  keys Return
  redraw
  # Insert: a second entry, one character and Enter in the extension field,
  # which leaves the slot's two NULs after it (saved as blanks). It sorts
  # before TXT.
  keys Insert
  redraw
  text '#'
  keys Return
  text 'more ~'
  keys Return
  redraw
  # Down to TXT, F3: Enter keeps the extension, Alt+C clears the viewer
  # field and a shorter text replaces it; without the clear, the end of the
  # old text would stay.
  keys Down F3
  redraw
  keys Return alt+c
  text 'view ~'
  keys Return
  redraw
  # A third entry, then Down to it and Delete, answered y.
  keys Insert
  redraw
  text bat
  text 'type ~'
  keys Return
  redraw
  keys Down Delete
  redraw
  text y
  keys Return
  redraw
  # F1, and Insert as the key that ends the help page's wait: had it reached
  # the main screen, it would open an Add that the Escape below cancels, and
  # nothing would be saved.
  keys F1
  redraw
  keys Insert
  redraw
  save_and_end
else
  fail "$run: DOSBox did not come up with KDXCFG running"
  snap start
fi
{ cfg_line '#' 'MORE ~'; cfg_line TXT 'VIEW ~'; } >"$scratch/$run.expected"
check "$run: KDX.CFG is written in C:\\KDX, sorted, in capitals, byte for byte" \
  same_file "$scratch/$run.expected" "$drive/KDX/KDX.CFG"
check "$run: nothing else is left in C:\\KDX" test "$(files_in "$drive/KDX")" = "KDX.CFG KDXCFG.EXE"
check "$run: KDXCFG ended with exit code 0 (got $(exit_code "$drive"))" test "$(exit_code "$drive")" = 0

[ "$failed" -eq "$failed_before" ] || keep_screens

# ----------------------------------- 2. started from another directory
run=other-directory
failed_before=$failed
drive=$(new_drive "$run")
{ cfg_line '#' 'MORE ~'; cfg_line TXT 'VIEW ~'; } >"$drive/KDX/KDX.CFG"
if start_dosbox "$drive" 'CD \OTHER' 'C:\KDX\KDXCFG'; then
  # The main screen with the two entries of C:\KDX\KDX.CFG. Had the program
  # looked in C:\OTHER, it would have found no file and come up in the Add
  # dialog, where Insert switches modes, and saved GIF alone there.
  keys Insert
  redraw
  text gif
  text 'feh ~'
  keys Return
  redraw
  save_and_end
else
  fail "$run: DOSBox did not come up with KDXCFG running"
  snap start
fi
{ cfg_line '#' 'MORE ~'; cfg_line GIF 'FEH ~'; cfg_line TXT 'VIEW ~'; } >"$scratch/$run.expected"
check "$run: the KDX.CFG in C:\\KDX is read and written, byte for byte" \
  same_file "$scratch/$run.expected" "$drive/KDX/KDX.CFG"
check "$run: nothing is written in the current directory C:\\OTHER (found: $(files_in "$drive/OTHER"))" \
  test -z "$(files_in "$drive/OTHER")"
check "$run: nothing else is left in C:\\KDX" test "$(files_in "$drive/KDX")" = "KDX.CFG KDXCFG.EXE"
check "$run: KDXCFG ended with exit code 0 (got $(exit_code "$drive"))" test "$(exit_code "$drive")" = 0
[ "$failed" -eq "$failed_before" ] || keep_screens

finish "DOS keyboard ($DOS_MACHINE_NAME)"
