#!/usr/bin/env bash
# The same program on two machines: KDXTEST.EXE in DOSBox or DOSBox-X
# (DOS_MACHINE; machine type vgaonly unless a case says otherwise),
# everything real but the keyboard, beside the editor on the virtual PC
# (twin_host), both given the same key script. Every page dumped at a key
# wait, the cursor with it, the exit code and the resulting KDX.CFG must be
# the same byte for byte; a difference is a fault in one of the two platform
# layers. TWIN_KEEP=DIR keeps each case's DOS pages and KDX.CFG there.
#
#   two_machines_test.sh KDXTEST.EXE twin_host
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/dosbox_lib.sh"
dos_program="$1"
twin_host="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A KDX.CFG of DOS viewers, in the file's own order (not sorted).
fixture() {
  config_lines "TXT  C:\\UTILS\\LIST.COM ~" "BMP  C:\\PICTURE\\PV.EXE ~ /S" "#    LIST.COM ~" \
    "DOC  C:\\WP\\WP.EXE ~"
}

# 500 entries, extensions 000 to 499, each with its own viewer.
full_fixture() {
  local i
  for ((i = 499; i >= 0; i--)); do
    config_lines "$(printf '%03d  VIEW%03d.EXE ~' "$i" "$i")"
  done
}

# Shows the first page that differs between two dump files.
show_difference() {
  python3 "$here/page_diff.py" "$1" "$2"
}

# run_case NAME WITH_FIXTURE EXIT_CODE KEY_TOKENS...: EXIT_CODE 0 for a run
# that ends by Quit, 254 for one whose script runs out. WITH_FIXTURE: yes,
# no, or full (500 entries). The machine is CASE_MACHINE, vgaonly by default.
run_case() {
  local name="$1" with_fixture="$2" expected_exit="$3"
  shift 3
  local dos="$work/$name/dos" host="$work/$name/host"
  mkdir -p "$dos/KDX" "$host"
  cp "$dos_program" "$dos/KDX/KDXTEST.EXE"
  python3 "$here/key_script.py" "$dos/KDX/KEYS.SCR" "$@"
  cp "$dos/KDX/KEYS.SCR" "$host/KEYS.SCR"
  case "$with_fixture" in
    yes) fixture >"$dos/KDX/KDX.CFG" ;;
    full) full_fixture >"$dos/KDX/KDX.CFG" ;;
  esac
  [ ! -f "$dos/KDX/KDX.CFG" ] || cp "$dos/KDX/KDX.CFG" "$host/KDX.CFG"
  local machine="${CASE_MACHINE:-vgaonly}"

  local commands=(cls 'cd \KDX' KDXTEST)
  mapfile -t -O 3 commands < <(dosbox_errorlevel_commands 'C:\KDX\EXIT.TXT')
  dosbox_run "$machine" "$dos" "$work/$name/dosbox.log" "${commands[@]}" || true
  local dos_exit host_exit=0
  dos_exit=$(dosbox_exit_code "$dos/KDX/EXIT.TXT")
  "$twin_host" "$host" "$machine" >"$work/$name/host.log" 2>&1 || host_exit=$?

  # A DOS run that used up its script ends its dump with "STACK" and the
  # deepest stack use, a word; one that ended by Quit has no such record.
  local dump="$dos/KDX/PAGES.DMP" pages stack=""
  [ -f "$dump" ] || { fail "$name: KDXTEST.EXE wrote no PAGES.DMP"; return; }
  pages=$(stat -c %s "$dump")
  if [ $((pages % 4004)) -eq 7 ] && [ "$(tail -c 7 "$dump" | head -c 5)" = STACK ]; then
    pages=$((pages - 7))
    stack=$(tail -c 2 "$dump" | od -An -tu2 | tr -d ' ')
  fi
  head -c "$pages" "$dump" >"$work/$name/dos.dmp"

  local ok=1
  [ "$dos_exit" = "$expected_exit" ] || { fail "$name: KDXTEST.EXE ended with $dos_exit, not $expected_exit"; ok=0; }
  [ "$host_exit" = "$expected_exit" ] || {
    fail "$name: twin_host ended with $host_exit, not $expected_exit: $(cat "$work/$name/host.log")"
    ok=0
  }
  if ! cmp -s "$work/$name/dos.dmp" "$host/PAGES.DMP"; then
    fail "$name: the pages differ"
    show_difference "$work/$name/dos.dmp" "$host/PAGES.DMP"
    ok=0
  fi
  if [ -f "$dos/KDX/KDX.CFG" ] || [ -f "$host/KDX.CFG" ]; then
    cmp "$dos/KDX/KDX.CFG" "$host/KDX.CFG" || { fail "$name: KDX.CFG differs"; ok=0; }
  fi
  local leftover
  for leftover in "$dos/KDX/"KDXSAVE*; do
    [ ! -e "$leftover" ] || { fail "$name: the save left ${leftover##*/} behind"; ok=0; }
  done
  [ $ok = 0 ] || pass
  [ $ok = 1 ] && echo "ok: $name: $((pages / 4004)) pages alike, KDX.CFG alike, exit code $dos_exit${stack:+; DOS stack use $stack bytes}"
  if [ -n "${TWIN_KEEP:-}" ]; then
    cp "$work/$name/dos.dmp" "$TWIN_KEEP/$name.dmp"
    [ ! -f "$dos/KDX/KDX.CFG" ] || cp "$dos/KDX/KDX.CFG" "$TWIN_KEEP/$name.CFG"
  fi
}

# Insert, txt is taken (the duplicate message), then htm with a viewer; save.
run_case typical_edit yes 0 INS =txt ENTER INS =htm "=C:\\NET\\LYNX.EXE ~" ENTER ESC =y ENTER
# No KDX.CFG: the Add dialog first; then a save.
run_case first_add no 0 "=doc" "=EDIT.COM ~" ENTER ESC =y ENTER
# Delete answered with more than one answer, then yes; not saved.
run_case delete_redo yes 0 DOWN DOWN DEL "=y,n" ENTER =y ENTER ESC =n ENTER
# The help page, an Edit with Alt+C and Alt+R, the list keys, and a save.
run_case help_and_edit yes 0 F1 SPACE END F3 ENTER ALTC "=VIEW.EXE ~" ENTER HOME PGDN UP F3 RIGHT \
  ALTC ALTR ENTER ENTER ESC =y ENTER

# A full table: the list scrolls, and Add says the table is full.
run_case full_table full 0 PGDN PGDN DOWN END UP PGUP INS SPACE HOME DEL =n ENTER ESC =n ENTER
# The same flows on the other adapters' BIOSes: the monochrome display
# memory and cursor shapes of a Hercules card, the retrace waits of a CGA.
CASE_MACHINE=hercules run_case hercules_edit yes 0 INS =htm "=LYNX.EXE ~" ENTER F3 ALTC ENTER \
  INS ENTER ESC =y ENTER
CASE_MACHINE=cga run_case cga_edit yes 0 F1 SPACE DOWN F3 ENTER INS ENTER ESC =y ENTER
CASE_MACHINE=ega run_case ega_edit yes 0 DOWN DEL =y ENTER ESC =y ENTER
# DOSBox-X's MDA and MCGA beside the virtual PC's profiles of them: the
# monochrome card without Hercules's status bit, and the MCGA's colour.
if [ "$DOS_MACHINE" = dosbox-x ]; then
  CASE_MACHINE=mda run_case mda_edit yes 0 INS =htm "=LYNX.EXE ~" ENTER F3 ALTC ENTER INS ENTER ESC =y ENTER
  CASE_MACHINE=mcga run_case mcga_edit yes 0 F1 SPACE DOWN F3 ENTER INS ENTER ESC =y ENTER
fi

# A script that runs out inside a field: the DOS run reports its stack use.
run_case script_runs_out yes 254 INS =htm "=C:\\NET\\LY"

finish "two machines ($DOS_MACHINE_NAME)"

