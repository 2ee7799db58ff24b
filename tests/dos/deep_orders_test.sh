#!/usr/bin/env bash
# The orders that drive the sort deepest, on the real machine: KDXTEST.EXE
# in DOSBox or DOSBox-X (DOS_MACHINE; machine type vgaonly) loads a KDX.CFG of 104, 260 and 500 lines in
# each order, the list is paged through, and the program quits with Escape
# (nothing changed, nothing asked, nothing saved). Each case runs twice in
# one DOSBox start: with the Escape (exit code 0) and without it (the
# script runs out: exit code 254 and the deepest stack use). Both runs'
# pages and exit codes must be those of the editor on the virtual PC
# (twin_host) byte for byte, KDX.CFG must stay as it was with nothing
# beside it, and the deepest stack use must stay below the stack's size,
# read from the test build's link map.
#
#   deep_orders_test.sh KDXTEST.EXE twin_host KDXTEST-LINK-MAP
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/dosbox_lib.sh"
dos_program="$1"
twin_host="$2"
link_map="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stack lies from the end of the zeroed data to its top.
symbol() { awk -v name="$1" '$2 == name && $3 == "=" { print $1; exit }' "$link_map"; }
stack_top=$(symbol __stack_top)
bss_end=$(symbol __bss_end)
[ -n "$stack_top" ] && [ -n "$bss_end" ] || { echo "FAIL: no stack bounds in $link_map"; exit 1; }
stack_size=$((stack_top - bss_end))

# The extension of line LINE (from 0) of COUNT in each order: a sorted file
# twice over (COPY KDX.CFG+KDX.CFG), an organ pipe, all keys equal, a
# reversed file twice over.
key_of() {
  local order="$1" line="$2" count="$3" half=$(($3 / 2))
  case "$order" in
    sorted_twice) echo $((line % half)) ;;
    organ_pipe) echo $((line < count - 1 - line ? line : count - 1 - line)) ;;
    all_equal) echo 7 ;;
    reversed_twice) echo $((half - 1 - line % half)) ;;
  esac
}

# Each line names its place in the file, so equal keys stay told apart.
table() {
  local order="$1" count="$2" line
  for ((line = 0; line < count; line++)); do
    config_lines "$(printf '%03d  LINE%03d.EXE ~' "$(key_of "$order" "$line" "$count")" "$line")"
  done
}

keys=(PGDN END PGUP UP HOME)
page_bytes=4004

# run_case ORDER COUNT: runs "quit" (the keys, then Escape) and "out" (the
# keys alone) in DOSBox and on the virtual PC.
run_case() {
  local order="$1" count="$2" name="$1_$2" run ok=1
  local dos="$work/$name/dos"
  table "$order" "$count" >"$work/$name.CFG"
  for run in quit out; do
    mkdir -p "$dos/$run" "$work/$name/host_$run"
    cp "$dos_program" "$dos/$run/KDXTEST.EXE"
    cp "$work/$name.CFG" "$dos/$run/KDX.CFG"
    cp "$work/$name.CFG" "$work/$name/host_$run/KDX.CFG"
  done
  python3 "$here/key_script.py" "$dos/quit/KEYS.SCR" "${keys[@]}" ESC
  python3 "$here/key_script.py" "$dos/out/KEYS.SCR" "${keys[@]}"
  cp "$dos/quit/KEYS.SCR" "$work/$name/host_quit/"
  cp "$dos/out/KEYS.SCR" "$work/$name/host_out/"

  local commands=(cls 'cd \QUIT' KDXTEST)
  mapfile -t -O 3 commands < <(dosbox_errorlevel_commands 'C:\QUIT\EXIT.TXT')
  commands+=('cd \OUT' KDXTEST)
  mapfile -t -O ${#commands[@]} commands < <(dosbox_errorlevel_commands 'C:\OUT\EXIT.TXT')
  dosbox_run vgaonly "$dos" "$work/$name/dosbox.log" "${commands[@]}" || true

  local stack="" pages=""
  for run in quit out; do
    local expected_exit=0 dos_exit host_exit=0 dump="$dos/$run/PAGES.DMP" size
    [ $run = quit ] || expected_exit=254
    dos_exit=$(dosbox_exit_code "$dos/$run/EXIT.TXT")
    "$twin_host" "$work/$name/host_$run" vgaonly >"$work/$name/host_$run.log" 2>&1 || host_exit=$?
    [ "$dos_exit" = "$expected_exit" ] || { fail "$name ($run): KDXTEST.EXE ended with $dos_exit, not $expected_exit"; ok=0; }
    [ "$host_exit" = "$expected_exit" ] || { fail "$name ($run): twin_host ended with $host_exit"; ok=0; }
    [ -f "$dump" ] || { fail "$name ($run): KDXTEST.EXE wrote no PAGES.DMP"; ok=0; continue; }
    size=$(stat -c %s "$dump")
    if [ $run = out ]; then
      # The last record: "STACK" and the deepest stack use, a word.
      if [ $((size % page_bytes)) -eq 7 ] && [ "$(tail -c 7 "$dump" | head -c 5)" = STACK ]; then
        size=$((size - 7))
        stack=$(tail -c 2 "$dump" | od -An -tu2 | tr -d ' ')
      else
        fail "$name ($run): the dump ends in no STACK record"
        ok=0
      fi
    fi
    head -c "$size" "$dump" >"$work/$name/$run.dmp"
    pages=$((size / page_bytes))
    [ $pages -eq $((${#keys[@]} + 1)) ] || { fail "$name ($run): $pages pages, not $((${#keys[@]} + 1))"; ok=0; }
    cmp -s "$work/$name/$run.dmp" "$work/$name/host_$run/PAGES.DMP" ||
      { fail "$name ($run): the pages differ from the virtual PC's"; ok=0; }
    cmp -s "$work/$name.CFG" "$dos/$run/KDX.CFG" || { fail "$name ($run): KDX.CFG changed"; ok=0; }
    local left
    left=$(cd "$dos/$run" && ls | sort | tr '\n' ' ')
    [ "$left" = "EXIT.TXT KDX.CFG KDXTEST.EXE KEYS.SCR PAGES.DMP " ] ||
      { fail "$name ($run): the directory holds $left"; ok=0; }
  done
  if [ -n "$stack" ] && [ "$stack" -ge "$stack_size" ]; then
    fail "$name: the stack use of $stack bytes reaches the stack's $stack_size"
    ok=0
  fi
  if [ $ok = 1 ]; then
    pass
    echo "ok: $name: $pages pages alike twice, exit codes 0 and 254, KDX.CFG untouched; stack use $stack of $stack_size bytes"
  fi
}

for order in sorted_twice organ_pipe all_equal reversed_twice; do
  for count in 104 260 500; do
    run_case "$order" "$count"
  done
done

finish "deep orders ($DOS_MACHINE_NAME)"
