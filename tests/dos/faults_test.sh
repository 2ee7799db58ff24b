#!/usr/bin/env bash
# Faults on DOS: KDXTEST.EXE in DOSBox or DOSBox-X (DOS_MACHINE; machine
# type vgaonly) saving onto a FAT floppy image of 360 KiB (the smallest that
# DOSBox-X takes) made here and attached with imgmount, so that DOS's own
# file attributes and free space are in play.
#   - a read-only, hidden or system KDX.CFG, or a directory of that name, is
#     refused: "Path/File access error", exit code 255, every name on the
#     image and its attributes as they were;
#   - files of the user's under every name a save might take (earlier
#     versions' KDXCFG.OLD and KDXCFG.$$$, the save's own KDXSAVEn.NEW and
#     .OLD; files, read-only, hidden and system ones, directories) and what
#     a save cut short left stay byte for byte, and nothing is left over,
#     on DOS 2 as well; with every name taken, the rewrite in place or "Too
#     many files";
#   - every name taken and no KDX.CFG, or an empty one: KDX.CFG itself is
#     written;
#   - a disk with 0 or 1 free clusters, a full root directory, or a full
#     subdirectory with just the room of a copy: KDX.CFG rewritten in the
#     clusters it holds where the new table fits there, else "Disk full",
#     255 and the old file; a second copy that fits exactly in the one free
#     cluster is made as usual; a rewrite that shrinks the file (the first
#     or the last entry deleted) leaves a file that reads as the new table
#     (DOSBox 0.74 does not cut a file on a FAT image: a Ctrl+Z ends it);
#   - CurrentDirectory of a drive DOS does not know gives the empty string and
#     the program goes on, with INT 24h as it was.
# fsck.fat -n finds every image clean after every case. The program and
# KDX.CFG are on A:, run as A:\KDXTEST from C:\ (a host directory), where
# the key script is read and the pages, the screen and the exit code are
# written. Images are read back with mtools.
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

# fixture N: N entries of 67 bytes each (20: 1,340 bytes, three 512-byte
# clusters with room for one more entry; 22: 1,474 bytes, three clusters
# that one more entry overflows).
fixture() {
  local i lines=()
  for i in $(seq -f %02g 0 $(($1 - 1))); do lines+=("E$i  C:\\VIEW\\VIEW$i.EXE ~"); done
  config_lines "${lines[@]}"
}

# The save every case makes: Insert htm with a viewer, then Quit and yes;
# where KDX.CFG is not found, the start's own Add takes the entry.
keys_found=(INS "=htm" "=LYNX.EXE ~" ENTER ESC "=y" ENTER)
keys_missing=("=htm" "=LYNX.EXE ~" ENTER ESC "=y" ENTER)
keys=("${keys_found[@]}")

free_bytes() {
  mdir -i "$1" ::/ | awk '/bytes free/' | tr -dc 0-9
}

# new_image IMAGE [ROOT_ENTRIES [ENTRIES]]: an empty 360 KiB floppy of
# 512-byte clusters (room for ROOT_ENTRIES names in its root directory, 64
# unless told) holding KDXTEST.EXE and a fixture of ENTRIES (20 unless
# told) as KDX.CFG; IMAGE.old holds those bytes, IMAGE.new the table the
# save writes (the fixture and the HTM entry).
new_image() {
  local image="$1" entries="${2:-64}"
  mkfs.fat -C -s 1 -r "$entries" "$image" 360 >/dev/null
  fixture "${3:-20}" >"$image.old"
  cp "$image.old" "$image.new"
  config_lines "HTM  LYNX.EXE ~" >>"$image.new"
  mcopy -i "$image" "$dos_program" ::/KDXTEST.EXE
  mcopy -i "$image" "$image.old" ::/KDX.CFG
}

# put IMAGE NAME [ATTRIBUTES]: a small file of the user's, its bytes
# telling it apart, with mattrib's attributes (+r, +h, +s).
put() {
  local image="$1" name="$2"
  printf 'the user'"'"'s %s\r\n' "$name" >"$work/PUT"
  mcopy -i "$image" "$work/PUT" "::/$name"
  [ -z "${3:-}" ] || mattrib -i "$image" "$3" "::/$name"
}

# snapshot IMAGE [all]: every name on the image with its attributes and,
# for a file, a digest of its bytes; KDX.CFG left out unless "all".
snapshot() {
  local image="$1" name
  {
    mattrib -/ -i "$image" '::/*'
    mdir -a -/ -b -i "$image" ::/ | while IFS= read -r name; do
      case "$name" in
        */) echo "directory $name" ;;
        *) echo "$(mtype -i "$image" "$name" | sha1sum | cut -c1-40) $name" ;;
      esac
    done
  } | sed 's/ *$//' | { [ "${2:-}" = all ] && cat || grep -v '::/KDX\.CFG/*$' || true; } | sort
}

# run_dos CASE IMAGE COMMANDS...: a fresh C:\ with the key script and
# FAULTS.EXE, the image as A:, the commands, then the exit code of the last
# program before "FAULTS S" into EXIT.TXT and the screen into SCREEN.TXT.
# The image's names before the run go to CASE.before.
run_dos() {
  local name="$1" image="$2"
  shift 2
  local drive="$work/$name"
  mkdir -p "$drive"
  snapshot "$image" all >"$work/$name.before"
  cp "$faults_program" "$drive/FAULTS.EXE"
  python3 "$here/key_script.py" "$drive/KEYS.SCR" "${keys[@]}"
  local commands=('@echo off' "imgmount a \"$(dosbox_file_path "$image")\" -t floppy" "$@")
  mapfile -t -O ${#commands[@]} commands < <(dosbox_errorlevel_commands 'C:\EXIT.TXT')
  commands+=('FAULTS S')
  DOSBOX_FILES="$image" dosbox_run vgaonly "$drive" "$work/$name.log" "${commands[@]}" || true
}

# The screen line below "Save Changes?  y" that is not blank: the message.
message_after_save() {
  local screen="$1"
  [ -f "$screen" ] || { echo "(no SCREEN.TXT)"; return; }
  tr -d '\r' <"$screen" | sed 's/ *$//' | awk 'asked && $0 != "" { print; exit }
    /Save Changes\?  y/ { asked = 1 }'
}

# fsck_clean CASE IMAGE: fsck.fat -n finds nothing to mend.
fsck_clean() {
  local report
  if ! report=$(fsck.fat -n "$2" 2>&1) || [ "$(wc -l <<<"$report")" != 2 ]; then
    fail "$1: fsck.fat -n: $(tr '\n' ' ' <<<"$report" | cut -c1-400)"
    return 1
  fi
}

# reads_as FILE EXPECTED: FILE reads as EXPECTED's bytes, which hold no
# Ctrl+Z: they are its bytes up to its first Ctrl+Z, or all of them.
reads_as() {
  python3 -c 'import sys
got, want = (open(name, "rb").read() for name in sys.argv[1:3])
sys.exit(0 if got.split(b"\x1a")[0] == want and b"\x1a" not in want else 1)' "$1" "$2"
}

# check_save CASE IMAGE EXIT MESSAGE EXPECTED_CFG FREE_AFTER [reads]: the
# exit code, the message, KDX.CFG against EXPECTED_CFG (byte for byte, or
# with "reads" as a reader of KDX.CFG reads it), every other name on the
# image as it was (nothing added, nothing touched), the free space, fsck.fat.
check_save() {
  local name="$1" image="$2" expected_exit="$3" expected_message="$4" expected_cfg="$5"
  local expected_free="$6" compare=cmp ok=1
  [ "${7:-}" != reads ] || compare=reads_as
  local exit_code message free_after
  exit_code=$(dosbox_exit_code "$work/$name/EXIT.TXT")
  message=$(message_after_save "$work/$name/SCREEN.TXT")
  [ "$exit_code" = "$expected_exit" ] || { fail "$name: exit code $exit_code, not $expected_exit"; ok=0; }
  [ "$message" = "$expected_message" ] || {
    fail "$name: the line after the answer is \"$message\", not \"$expected_message\""
    ok=0
  }
  rm -f "$work/$name/KDX.CFG"
  if mcopy -n -i "$image" ::/KDX.CFG "$work/$name/KDX.CFG" 2>/dev/null; then
    $compare "$work/$name/KDX.CFG" "$expected_cfg" || { fail "$name: KDX.CFG is not as expected"; ok=0; }
  else
    fail "$name: no KDX.CFG on the image"
    ok=0
  fi
  grep -v '::/KDX\.CFG/*$' "$work/$name.before" >"$work/$name.others" || true
  if ! diff "$work/$name.others" <(snapshot "$image"); then
    fail "$name: the other names on the image changed (< before, > after)"
    ok=0
  fi
  free_after=$(free_bytes "$image")
  [ "$free_after" = "$expected_free" ] || {
    fail "$name: $free_after bytes free after the save, not $expected_free"
    ok=0
  }
  fsck_clean "$name" "$image" || ok=0
  [ $ok = 0 ] || pass
  [ $ok = 0 ] || echo "ok: $name: exit code $exit_code${message:+, \"$message\"}, KDX.CFG as expected ($(stat -c %s "$expected_cfg") bytes${7:+, read up to a Ctrl+Z: $(stat -c %s "$work/$name/KDX.CFG") bytes on the disk}), the other $(wc -l <"$work/$name.others") names untouched, $free_after bytes free, fsck.fat clean"
}

# check_in_place_or_refused CASE IMAGE ENTRIES MESSAGE FREE_BEFORE: where
# no second copy can be made, a table of 20 entries and one more fits in
# the clusters KDX.CFG holds and is rewritten there; one of 22 and one more
# does not, and the save ends with MESSAGE and the old file.
check_in_place_or_refused() {
  if [ "$3" = 20 ]; then
    check_save "$1" "$2" 0 "" "$2.new" "$5"
  else
    check_save "$1" "$2" 255 "$4" "$2.old" "$5"
  fi
}

# check_refused CASE IMAGE: "Path/File access error" and 255 with every
# name on the image as it was, KDX.CFG and its attributes included.
check_refused() {
  local name="$1" image="$2" ok=1 exit_code message
  exit_code=$(dosbox_exit_code "$work/$name/EXIT.TXT")
  message=$(message_after_save "$work/$name/SCREEN.TXT")
  [ "$exit_code" = 255 ] || { fail "$name: exit code $exit_code, not 255"; ok=0; }
  [ "$message" = "Path/File access error" ] || {
    fail "$name: the line after the answer is \"$message\", not the refusal"
    ok=0
  }
  if ! diff "$work/$name.before" <(snapshot "$image" all); then
    fail "$name: the image changed (< before, > after)"
    ok=0
  fi
  fsck_clean "$name" "$image" || ok=0
  [ $ok = 0 ] || pass
  [ $ok = 0 ] || echo "ok: $name: exit code 255, \"$message\", all $(wc -l <"$work/$name.before") names and attributes as they were, fsck.fat clean"
}

# A KDX.CFG the save may not replace: read-only (found at the start),
# hidden or system (missing at the start on DOSBox, found on DOSBox-X; see
# below), or a directory (taken for missing at the start, so the start's
# Add takes the entry): refused, untouched.
image="$work/read_only.img"
new_image "$image"
mattrib -i "$image" +r ::/KDX.CFG
run_dos read_only "$image" 'A:\KDXTEST'
check_refused read_only "$image"

# The machines differ here: DOSBox 0.74's find-first with attribute 0
# passes over a hidden or system file, as DOS's does, so KDX.CFG is missing
# at the start and the start's Add takes the entry; DOSBox-X's find-first
# finds it, and the program loads it. The save is refused on both.
[ "$DOS_MACHINE" = dosbox-x ] || keys=("${keys_missing[@]}")
for attribute in h s; do
  name="attribute_$attribute"
  image="$work/$name.img"
  new_image "$image"
  mattrib -i "$image" "+$attribute" ::/KDX.CFG
  run_dos "$name" "$image" 'A:\KDXTEST'
  check_refused "$name" "$image"
done
keys=("${keys_missing[@]}")
image="$work/directory.img"
new_image "$image"
mdel -i "$image" ::/KDX.CFG
mmd -i "$image" ::/KDX.CFG
put "$image" KDX.CFG/INSIDE.TXT
run_dos directory "$image" 'A:\KDXTEST'
check_refused directory "$image"
keys=("${keys_found[@]}")

# Files of the user's under every name a save might take: the names of
# earlier versions (KDXCFG.OLD read-only, a directory KDXCFG.$$$) and the
# save's own first candidates, each blocked in another way (a file, a
# read-only file, a directory, a read-only directory with a file in it, a
# hidden file, a system file). The save takes the next free pair and
# leaves every one of them as it was.
image="$work/user_names.img"
new_image "$image"
put "$image" KDXCFG.OLD +r
mmd -i "$image" '::/KDXCFG.$$$'
put "$image" KDXSAVE0.NEW
put "$image" KDXSAVE1.OLD +r
mmd -i "$image" ::/KDXSAVE2.NEW
mmd -i "$image" ::/KDXSAVE3.OLD
put "$image" KDXSAVE3.OLD/KEEP.TXT
mattrib -i "$image" +r ::/KDXSAVE3.OLD
put "$image" KDXSAVE4.OLD +h
put "$image" KDXSAVE5.NEW +s
free=$(free_bytes "$image")
run_dos user_names "$image" 'A:\KDXTEST'
check_save user_names "$image" 0 "" "$image.new" "$free"

# The same on DOS 2 (DOSBox's "ver set 2 11"), which has no "create new":
# the plain create, after the check that both names are free. DOS 2 gives
# no program path, so KDX.CFG is the current directory's: the program runs
# from A:\, with its key script there and its page dump left there.
image="$work/dos2_user_names.img"
new_image "$image"
put "$image" KDXCFG.OLD +r
put "$image" KDXSAVE0.NEW
put "$image" KDXSAVE1.OLD +r
mmd -i "$image" ::/KDXSAVE2.NEW
python3 "$here/key_script.py" "$work/KEYS.SCR" "${keys[@]}"
mcopy -i "$image" "$work/KEYS.SCR" ::/KEYS.SCR
free=$(free_bytes "$image")
run_dos dos2_user_names "$image" 'ver set 2 11' 'A:' 'KDXTEST' 'C:'
dump_bytes=$(mdir -i "$image" ::/PAGES.DMP | awk '$1 == "PAGES" { print $3 }')
mdel -i "$image" ::/PAGES.DMP
check_save dos2_user_names "$image" 0 "" "$image.new" "$free"
[ -n "$dump_bytes" ] || fail "dos2_user_names: KDXTEST.EXE wrote no PAGES.DMP on A:"

# Every candidate taken: no second copy can be named, so KDX.CFG is
# rewritten in the clusters it holds where the new table fits (20 entries
# and one more), else "Too many files" with the old file (22 and one more).
for entries in 20 22; do
  name="no_free_name_$entries"
  image="$work/$name.img"
  new_image "$image" 64 "$entries"
  for n in 0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
    put "$image" "KDXSAVE$n.NEW"
  done
  free=$(free_bytes "$image")
  run_dos "$name" "$image" 'A:\KDXTEST'
  check_in_place_or_refused "$name" "$image" "$entries" "Too many files" "$free"
done

# Every candidate taken and no old table to keep, no KDX.CFG or an empty
# one: KDX.CFG itself is written, the start's Add (or an Insert) saved.
for config in none empty; do
  name="no_free_name_$config"
  image="$work/$name.img"
  new_image "$image"
  mdel -i "$image" ::/KDX.CFG
  keys=("${keys_missing[@]}")
  if [ $config = empty ]; then
    : >"$work/EMPTY"
    mcopy -i "$image" "$work/EMPTY" ::/KDX.CFG
    keys=("${keys_found[@]}")
  fi
  for n in 0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
    if [ $n = 5 ]; then mmd -i "$image" "::/KDXSAVE$n.OLD"; else put "$image" "KDXSAVE$n.NEW"; fi
  done
  config_lines "HTM  LYNX.EXE ~" >"$image.saved"
  free=$(free_bytes "$image")
  run_dos "$name" "$image" 'A:\KDXTEST'
  check_save "$name" "$image" 0 "" "$image.saved" "$((free - 512))"
done
keys=("${keys_found[@]}")

# A save cut short between its two renames left no KDX.CFG, the old table
# in KDXSAVE0.OLD and the new one in KDXSAVE0.NEW. The program starts with
# the Add dialog; its save leaves both as they are, for the user to
# recover from.
image="$work/interrupted.img"
new_image "$image"
mren -i "$image" ::/KDX.CFG ::/KDXSAVE0.OLD
mcopy -i "$image" "$image.new" ::/KDXSAVE0.NEW
config_lines "HTM  LYNX.EXE ~" >"$image.saved"
keys=("${keys_missing[@]}")
free=$(free_bytes "$image")
run_dos interrupted "$image" 'A:\KDXTEST'
check_save interrupted "$image" 0 "" "$image.saved" "$((free - 512))"
keys=("${keys_found[@]}")

# A full disk: a filler leaves 0 or 1 free clusters, too few for a second
# copy of the new table's three or four. Where the new table fits in the
# three clusters KDX.CFG holds (20 entries and one more), it is rewritten
# there; where it does not (22 and one more), "Disk full" with the old
# file. Each needs no cluster it could run out of: the free space and the
# file system are as they were.
for clusters in 0 1; do
  for entries in 20 22; do
    name="disk_full_${clusters}_$entries"
    image="$work/$name.img"
    new_image "$image" 64 "$entries"
    head -c $(($(free_bytes "$image") - clusters * 512)) /dev/zero >"$work/FILLER"
    mcopy -i "$image" "$work/FILLER" ::/FILLER
    free=$(free_bytes "$image")
    [ "$free" = $((clusters * 512)) ] || fail "$name: the filler left $free bytes free"
    run_dos "$name" "$image" 'A:\KDXTEST'
    check_in_place_or_refused "$name" "$image" "$entries" "Disk full" "$free"
  done
done

# A full disk and a save that shrinks the file: 23 entries, the first or
# the last deleted. The rewrite in place cannot always cut the file (DOSBox
# 0.74 does not on a FAT image), so a Ctrl+Z ends the new table: KDX.CFG
# reads as it, whatever its size on the disk. DOSBox-X cuts it, as DOS
# does: the file is then exactly the new table, and the cluster it no
# longer needs is free.
if [ "$DOS_MACHINE" = dosbox-x ]; then
  shrink_check=(512)
else
  shrink_check=(0 reads)
fi
for deleted in first last; do
  name="disk_full_shrink_$deleted"
  image="$work/$name.img"
  new_image "$image" 64 23
  head -c "$(free_bytes "$image")" /dev/zero >"$work/FILLER"
  mcopy -i "$image" "$work/FILLER" ::/FILLER
  if [ $deleted = first ]; then
    tail -c +68 "$image.old" >"$image.new"
    keys=(DEL "=y" ENTER ESC "=y" ENTER)
  else
    head -c -67 "$image.old" >"$image.new"
    keys=(END DEL "=y" ENTER ESC "=y" ENTER)
  fi
  run_dos "$name" "$image" 'A:\KDXTEST'
  check_save "$name" "$image" 0 "" "$image.new" "${shrink_check[@]}"
done
keys=("${keys_found[@]}")

# One free cluster, and a table that needs just one (two entries and one
# more): the second copy fits exactly and the save goes through as usual.
image="$work/one_cluster.img"
new_image "$image" 64 2
head -c $(($(free_bytes "$image") - 512)) /dev/zero >"$work/FILLER"
mcopy -i "$image" "$work/FILLER" ::/FILLER
run_dos one_cluster "$image" 'A:\KDXTEST'
check_save one_cluster "$image" 0 "" "$image.new" 512

# A full root directory (16 names, 14 beside KDXTEST.EXE and KDX.CFG): no
# second copy can be made, whatever the free space. In place where the new
# table fits, else "Disk full" with the old file.
for entries in 20 22; do
  name="root_full_$entries"
  image="$work/$name.img"
  new_image "$image" 16 "$entries"
  for i in $(seq 1 14); do
    put "$image" "FILE$i"
  done
  free=$(free_bytes "$image")
  run_dos "$name" "$image" 'A:\KDXTEST'
  check_in_place_or_refused "$name" "$image" "$entries" "Disk full" "$free"
done

# A subdirectory whose one cluster of names is full (".", "..", KDXTEST.EXE,
# KDX.CFG and 12 files of the user's) on a disk with exactly the three free
# clusters of a second copy: the new name would take a fourth cluster to
# grow the directory, so a save there keeps one cluster for that and,
# without it, rewrites KDX.CFG in place; nothing is written into a disk
# without room.
image="$work/subdirectory.img"
new_image "$image"
mmd -i "$image" ::/SUB
mmove -i "$image" ::/KDXTEST.EXE ::/KDX.CFG ::/SUB
for i in $(seq 1 12); do
  put "$image" "SUB/FILE$i"
done
head -c $(($(free_bytes "$image") - 3 * 512)) /dev/zero >"$work/FILLER"
mcopy -i "$image" "$work/FILLER" ::/FILLER
run_dos subdirectory "$image" 'A:\SUB\KDXTEST'
mcopy -n -i "$image" ::/SUB/KDX.CFG "$work/subdirectory.cfg" 2>/dev/null || true
exit_code=$(dosbox_exit_code "$work/subdirectory/EXIT.TXT")
if [ "$exit_code" != 0 ] || ! cmp -s "$work/subdirectory.cfg" "$image.new"; then
  fail "subdirectory: exit code $exit_code, \"$(message_after_save "$work/subdirectory/SCREEN.TXT")\", KDX.CFG $(cmp -s "$work/subdirectory.cfg" "$image.new" && echo new || echo "not the new table")"
elif ! diff <(grep -v '::/SUB/KDX\.CFG$' "$work/subdirectory.before") \
  <(snapshot "$image" all | grep -v '::/SUB/KDX\.CFG$'); then
  fail "subdirectory: the other names on the image changed (< before, > after)"
elif [ "$(free_bytes "$image")" != 1536 ]; then
  fail "subdirectory: $(free_bytes "$image") bytes free after the save, not 1536"
elif fsck_clean subdirectory "$image"; then
  pass
  echo "ok: subdirectory: exit code 0, KDX.CFG rewritten in place, the other names untouched, 1536 bytes free, fsck.fat clean"
fi

# The same image with room: the save goes through, sorted.
image="$work/room.img"
new_image "$image"
free=$(free_bytes "$image")
run_dos room "$image" 'A:\KDXTEST'
check_save room "$image" 0 "" "$image.new" "$free"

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
elif fsck_clean current_directory "$image"; then
  pass
  echo "ok: current_directory: $(tr -d '\r' <"$result" | paste -sd ' '), exit code $exit_code, fsck.fat clean"
fi

finish "faults on DOS ($DOS_MACHINE_NAME)"
