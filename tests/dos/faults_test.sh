#!/usr/bin/env bash
# Faults on DOS: KDXTEST.EXE in DOSBox (machine vgaonly) saving onto a FAT
# floppy image made here and attached with imgmount, so that DOS's own file
# attributes and free space are in play.
#   - a read-only KDX.CFG is refused: "Path/File access error", exit code 255,
#     the file unchanged and still read-only, nothing left beside it;
#   - a disk too full for the new file: "Disk full", exit code 255, the old
#     KDX.CFG byte for byte, no temporary left and its clusters free again;
#     a root directory with no room for the temporary's name: DOS's error,
#     255, the old KDX.CFG;
#     the same image with room saves, so the failures come from the faults;
#   - CurrentDirectory of a drive DOS does not know gives the empty string and
#     the program goes on, with INT 24h as it was.
# The program and KDX.CFG are on A:, run as A:\KDXTEST from C:\ (a host
# directory), where the key script is read and the pages, the screen and the
# exit code are written. Images are read back with mtools.
#
#   faults_test.sh KDXTEST.EXE FAULTS.EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=dosbox_lib.sh
source "$here/dosbox_lib.sh"
dos_program="$1"
faults_program="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Twenty entries: three 512-byte clusters, so that a save can stop part way.
fixture() {
  local i lines=()
  for i in $(seq -w 0 19); do lines+=("E$i  C:\\VIEW\\VIEW$i.EXE ~"); done
  config_lines "${lines[@]}"
}

# The save every case makes: Insert htm with a viewer, then Quit and yes.
keys=(INS "=htm" "=LYNX.EXE ~" ENTER ESC "=y" ENTER)

free_bytes() {
  mdir -i "$1" ::/ | awk '/bytes free/' | tr -dc 0-9
}

# new_image IMAGE [ROOT_ENTRIES]: an empty 160 KiB floppy of 512-byte
# clusters (and room for ROOT_ENTRIES names in its root directory, 64 unless
# told) holding KDXTEST.EXE and the fixture as KDX.CFG.
new_image() {
  local image="$1" entries="${2:-64}"
  mkfs.fat -C -s 1 -r "$entries" "$image" 160 >/dev/null
  fixture >"$work/KDX.CFG"
  mcopy -i "$image" "$dos_program" ::/KDXTEST.EXE
  mcopy -i "$image" "$work/KDX.CFG" ::/KDX.CFG
}

# run_dos CASE IMAGE COMMANDS...: a fresh C:\ with the key script and
# FAULTS.EXE, the image as A:, the commands, then the exit code of the last
# program before "FAULTS S" into EXIT.TXT and the screen into SCREEN.TXT.
run_dos() {
  local name="$1" image="$2"
  shift 2
  local drive="$work/$name"
  mkdir -p "$drive"
  cp "$faults_program" "$drive/FAULTS.EXE"
  python3 "$here/key_script.py" "$drive/KEYS.SCR" "${keys[@]}"
  local commands=('@echo off' "imgmount a \"$image\" -t floppy" "$@")
  mapfile -t -O ${#commands[@]} commands < <(dosbox_errorlevel_commands 'C:\EXIT.TXT')
  commands+=('FAULTS S')
  dosbox_run vgaonly "$drive" "$work/$name.log" "${commands[@]}" || true
}

# The screen line below "Save Changes?  y" that is not blank: the message.
message_after_save() {
  local screen="$1"
  [ -f "$screen" ] || { echo "(no SCREEN.TXT)"; return; }
  tr -d '\r' <"$screen" | sed 's/ *$//' | awk 'asked && $0 != "" { print; exit }
    /Save Changes\?  y/ { asked = 1 }'
}

# check_save CASE IMAGE EXIT MESSAGE EXPECTED_CFG FREE_BEFORE: the exit code,
# the message, KDX.CFG against EXPECTED_CFG, no leftovers, the free space.
check_save() {
  local name="$1" image="$2" expected_exit="$3" expected_message="$4" expected_cfg="$5"
  local free_before="$6" ok=1
  local exit_code message free_after listing
  exit_code=$(dosbox_exit_code "$work/$name/EXIT.TXT")
  message=$(message_after_save "$work/$name/SCREEN.TXT")
  [ "$exit_code" = "$expected_exit" ] || { fail "$name: exit code $exit_code, not $expected_exit"; ok=0; }
  [ "$message" = "$expected_message" ] || {
    fail "$name: the line after the answer is \"$message\", not \"$expected_message\""
    ok=0
  }
  rm -f "$work/$name/KDX.CFG"
  if mcopy -n -i "$image" ::/KDX.CFG "$work/$name/KDX.CFG" 2>/dev/null; then
    cmp "$work/$name/KDX.CFG" "$expected_cfg" || { fail "$name: KDX.CFG is not as expected"; ok=0; }
  else
    fail "$name: no KDX.CFG on the image"
    ok=0
  fi
  listing=$(mdir -b -i "$image" ::/)
  for leftover in 'KDXCFG.$$$' KDXCFG.OLD; do
    if grep -qF "$leftover" <<<"$listing"; then
      fail "$name: $leftover left on the image"
      ok=0
    fi
  done
  free_after=$(free_bytes "$image")
  [ "$free_after" = "$free_before" ] || {
    fail "$name: $free_before bytes free before the save, $free_after after"
    ok=0
  }
  [ $ok = 0 ] || echo "ok: $name: exit code $exit_code${message:+, \"$message\"}, KDX.CFG as expected ($(stat -c %s "$expected_cfg") bytes), $free_after bytes free, no temporary"
}

# A read-only KDX.CFG: refused before anything is written.
image="$work/readonly.img"
new_image "$image"
mattrib -i "$image" +r ::/KDX.CFG
free=$(free_bytes "$image")
run_dos read_only "$image" 'A:\KDXTEST'
check_save read_only "$image" 255 "Path/File access error" "$work/KDX.CFG" "$free"
mattrib -i "$image" ::/KDX.CFG | grep -q '^ *A* *R' ||
  fail "read_only: KDX.CFG lost its read-only attribute: $(mattrib -i "$image" ::/KDX.CFG)"

# A full disk: a filler leaves FREE clusters, too few for the new file's
# three (the first write then fails at once, or after one cluster).
for clusters in 0 1; do
  name="disk_full_$clusters"
  image="$work/$name.img"
  new_image "$image"
  head -c $(($(free_bytes "$image") - clusters * 512)) /dev/zero >"$work/FILLER"
  mcopy -i "$image" "$work/FILLER" ::/FILLER
  free=$(free_bytes "$image")
  [ "$free" = $((clusters * 512)) ] || fail "$name: the filler left $free bytes free"
  run_dos "$name" "$image" 'A:\KDXTEST'
  check_save "$name" "$image" 255 "Disk full" "$work/KDX.CFG" "$free"
done

# A full root directory (16 names, 14 beside KDXTEST.EXE and KDX.CFG): the
# temporary cannot be created. DOSBox 0.74 answers that create with error 2,
# where MS-DOS gives 5.
image="$work/root_full.img"
new_image "$image" 16
for i in $(seq 1 14); do
  echo "$i" >"$work/FILE$i"
  mcopy -i "$image" "$work/FILE$i" "::/FILE$i"
done
free=$(free_bytes "$image")
run_dos root_full "$image" 'A:\KDXTEST'
check_save root_full "$image" 255 "File not found" "$work/KDX.CFG" "$free"

# The same image with room: the save goes through, sorted, NULs as blanks.
image="$work/room.img"
new_image "$image"
cp "$work/KDX.CFG" "$work/saved.CFG"
config_lines "HTM  LYNX.EXE ~" >>"$work/saved.CFG"
free=$(free_bytes "$image")
run_dos room "$image" 'A:\KDXTEST'
check_save room "$image" 0 "" "$work/saved.CFG" "$free"

# A save cut short between its two renames: no KDX.CFG, the table in
# KDXCFG.OLD and the finished new file in KDXCFG.$$$. The program starts
# with the Add dialog; its save takes the temporary's name again but keeps
# KDXCFG.OLD, the user's last table, whole.
image="$work/interrupted.img"
new_image "$image"
mren -i "$image" ::/KDX.CFG ::/KDXCFG.OLD
mcopy -i "$image" "$work/KDX.CFG" '::/KDXCFG.$$$'
saved_keys=("${keys[@]}")
keys=("=htm" "=LYNX.EXE ~" ENTER ESC "=y" ENTER)
run_dos interrupted "$image" 'A:\KDXTEST'
keys=("${saved_keys[@]}")
config_lines "HTM  LYNX.EXE ~" >"$work/interrupted.CFG"
rm -f "$work/interrupted/KDX.CFG" "$work/interrupted/OLD"
mcopy -n -i "$image" ::/KDX.CFG "$work/interrupted/KDX.CFG" 2>/dev/null || true
mcopy -n -i "$image" ::/KDXCFG.OLD "$work/interrupted/OLD" 2>/dev/null || true
exit_code=$(dosbox_exit_code "$work/interrupted/EXIT.TXT")
if [ "$exit_code" = 0 ] && cmp -s "$work/interrupted/KDX.CFG" "$work/interrupted.CFG" &&
  cmp -s "$work/interrupted/OLD" "$work/KDX.CFG" &&
  ! mdir -b -i "$image" ::/ | grep -qF 'KDXCFG.$$$'; then
  echo "ok: interrupted: the new KDX.CFG saved, KDXCFG.OLD kept whole, no temporary"
else
  fail "interrupted: exit code $exit_code; KDX.CFG $(cmp -s "$work/interrupted/KDX.CFG" "$work/interrupted.CFG" && echo as expected || echo wrong); KDXCFG.OLD $(cmp -s "$work/interrupted/OLD" "$work/KDX.CFG" && echo kept || echo lost); files: $(mdir -b -i "$image" ::/ | tr '\n' ' ')"
fi

# CurrentDirectory under the critical-error guard: C: and A: (its current
# directory changed to \SUB) are known; L: is a letter DOSBox has no drive
# for, which DOS answers with carry and error 0Fh (invalid drive).
image="$work/drives.img"
new_image "$image"
mmd -i "$image" ::/SUB
run_dos current_directory "$image" 'cd A:\SUB' 'FAULTS D CAL'
result="$work/current_directory/CURDIR.TXT"
expected=$'C=[\\]\r\nA=[\\SUB]\r\nL=[]\r\nint24=same\r'
exit_code=$(dosbox_exit_code "$work/current_directory/EXIT.TXT")
if [ ! -f "$result" ]; then
  fail "current_directory: FAULTS.EXE wrote no CURDIR.TXT (exit code $exit_code)"
elif [ "$(cat "$result")" != "$expected" ] || [ "$exit_code" != 0 ]; then
  fail "current_directory: exit code $exit_code, CURDIR.TXT: $(tr '\r\n' ' ;' <"$result")"
else
  echo "ok: current_directory: $(tr -d '\r' <"$result" | paste -sd ' '), exit code $exit_code"
fi

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "faults on DOS: refused, full and unknown drives handled, KDX.CFG whole"
