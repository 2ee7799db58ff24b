#!/usr/bin/env bash
# The DOS package as a user gets it:
#   KDXCFG.ZIP  intact, deflated, in FreeDOS's layout, every name 8.3 in
#               capitals; its LSM complete, of the program's version; its
#               texts code page 437 with CR LF; its KDXCFG.EXE the build's;
#   KDXCFG.IMG  a 1.44 MB FAT12 floppy labelled KDXCFG that fsck.fat finds
#               clean, holding KDXCFG.EXE, KDXCFG.TXT and the sample KDX.CFG;
#               then, in DOSBox under Xvfb, a copy of it mounted as a user
#               is told to ("imgmount a KDXCFG.IMG -t floppy", "A:",
#               "KDXCFG"), an entry added with keys typed by xdotool and the
#               table saved: A:\KDX.CFG byte for byte, nothing else left on
#               the floppy, exit code 0, fsck.fat -n clean.
# Usage: package_test.sh KDXCFG.ZIP KDXCFG.IMG KDXCFG.EXE KDX.CFG.SAMPLE HOST-KDXCFG
# (HOST-KDXCFG: the host program, whose --version is the program's version.)
# Exits 77 (skipped) when every check before DOSBox passed and Xvfb cannot
# start.
set -uo pipefail
zip=$1 image=$2 program=$3 sample=$4 host=$5
source "$(dirname "$0")/dosbox_lib.sh"
source "$(dirname "$0")/../lib/scratch.sh"
source "$(dirname "$0")/../lib/xvfb.sh"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

scratch_start
dosbox_pid=""
stop_at_exit dosbox_pid

version=$("$host" --version | sed -n 's/^kdxcfg //p')
check "the program has a version (kdxcfg --version: $version)" test -n "$version"

# A name DOS can hold: 1 to 8 characters, optionally a dot and 1 to 3, in
# capitals, digits and the signs FAT allows.
dos_name() { [[ $1 =~ ^[A-Z0-9_\$~!#%\&\'@^\`{}()-]{1,8}(\.[A-Z0-9_\$~!#%\&\'@^\`{}()-]{1,3})?$ ]]; }
dos_path() {  # every component of a path in the zip (a directory ends in /)
  local part
  local IFS=/
  for part in ${1%/}; do dos_name "$part" || return 1; done
}
# Every line ends in CR LF, and there is no other control character.
dos_text() {
  [ -s "$1" ] && [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] &&
    ! LC_ALL=C grep -q $'[^\r]$' "$1" && ! LC_ALL=C grep -qP '[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]' "$1"
}

# ------------------------------------------------------------ KDXCFG.ZIP
check "KDXCFG.ZIP is intact (unzip -t)" unzip -tqq "$zip"
unzip -Z1 "$zip" >"$scratch/names"
expected_names="APPINFO/ APPINFO/KDXCFG.LSM BIN/ BIN/KDXCFG.EXE DOC/ DOC/KDXCFG/ DOC/KDXCFG/KDXCFG.TXT"
check "KDXCFG.ZIP holds FreeDOS's layout (found: $(paste -sd ' ' "$scratch/names"))" \
  test "$(LC_ALL=C sort "$scratch/names" | paste -sd ' ')" = "$expected_names"
while read -r name; do
  check "the name $name is 8.3, in capitals" dos_path "$name"
done <"$scratch/names"
# unzip -Z's columns: permissions, version, system, size, type, method, ...
while read -r size method name; do
  check "$name is deflated (method $method)" test "$method" = defX
done < <(unzip -Z "$zip" | awk '$1 ~ /^-/ { print $4, $6, $NF }')
mkdir "$scratch/zip"
unzip -qq "$zip" -d "$scratch/zip"
check "BIN/KDXCFG.EXE is the build's KDXCFG.EXE" cmp -s "$program" "$scratch/zip/BIN/KDXCFG.EXE"

lsm="$scratch/zip/APPINFO/KDXCFG.LSM"
check "the LSM is a DOS text (CR LF)" dos_text "$lsm"
tr -d '\r' <"$lsm" >"$scratch/lsm"
check "the LSM begins with Begin3 and ends with End" \
  test "$(head -n 1 "$scratch/lsm")/$(tail -n 1 "$scratch/lsm")" = Begin3/End
for field in Title Version Entered-date Description Keywords Author Maintained-by Platforms \
  Copying-policy; do
  check "the LSM has its $field" grep -qE "^$field: +[^ ]" "$scratch/lsm"
done
lsm_version=$(sed -n 's/^Version: *//p' "$scratch/lsm")
check "the LSM's version ($lsm_version) is the program's ($version)" test "$lsm_version" = "$version"
check "the LSM's Entered-date is a date" grep -qE '^Entered-date: +[0-9]{4}-[0-9]{2}-[0-9]{2}$' "$scratch/lsm"

text="$scratch/zip/DOC/KDXCFG/KDXCFG.TXT"
check "KDXCFG.TXT is a DOS text (CR LF)" dos_text "$text"
check "KDXCFG.TXT is of version $version" grep -q "^KDXCFG $version " "$text"
check "KDXCFG.TXT's lines fit the 80-column screen" \
  test "$(tr -d '\r' <"$text" | awk '{ print length($0) }' | sort -n | tail -n 1)" -lt 80

# ------------------------------------------------------------ KDXCFG.IMG
check "KDXCFG.IMG is 1,474,560 bytes" test "$(stat -c %s "$image")" -eq 1474560
check "KDXCFG.IMG is FAT12" grep -q 'FAT (12 bit)' <(file -b "$image")
check "KDXCFG.IMG is labelled KDXCFG" test "$(mlabel -s -i "$image" :: | sed 's/ *$//')" = " Volume label is KDXCFG"
check "fsck.fat -n finds KDXCFG.IMG clean" fsck.fat -n "$image" >"$scratch/fsck.log"
root_names() { mdir -a -b -i "$1" ::/ | sed 's|^::/||' | LC_ALL=C sort | paste -sd ' '; }
check "KDXCFG.IMG holds KDX.CFG, KDXCFG.EXE and KDXCFG.TXT at its root (found: $(root_names "$image"))" \
  test "$(root_names "$image")" = "KDX.CFG KDXCFG.EXE KDXCFG.TXT"
for pair in "KDXCFG.EXE $program" "KDXCFG.TXT $text" "KDX.CFG $sample"; do
  set -- $pair
  check "A:\\$1 on the image is $2" cmp -s <(mtype -i "$image" "::/$1") "$2"
done

# ------------------------------------- the floppy in DOSBox, as a user has it
if [ "$failed" -ne 0 ]; then
  finish "DOS package"
fi
need_tools Xvfb xdotool dosbox
# An X server of the test's own, bounded in case this script is killed
# before its cleanup.
if ! xvfb_start "$scratch" 800x600x24 300; then
  echo "DOS package: $passed passed before DOSBox"
  exit 77
fi

# A copy of the image, and C: only for the exit code that DOSBox's shell
# can give no other way.
floppy="$scratch/KDXCFG.IMG"
cp "$image" "$floppy"
mkdir "$scratch/c"
conf="$scratch/dosbox.conf"
dosbox_write_conf vgaonly "$conf"
mapfile -t recorder < <(dosbox_errorlevel_commands 'C:\EXIT.TXT')
printf '%s\n' "mount c \"$scratch/c\"" "imgmount a \"$floppy\" -t floppy" 'A:' 'KDXCFG' \
  "${recorder[@]}" exit >>"$conf"
started=no
dosbox_start_in_x "$conf" "$scratch/dosbox.log" KDXCFG && started=yes
check "DOSBox comes up with KDXCFG running from A:" test "$started" = yes
if [ "$started" = yes ]; then
  # The main screen with the sample's entries: Insert, an extension typed
  # full (its field ends by itself), a viewer, Enter; Escape and y saves.
  sleep 1
  xdotool key Insert
  sleep 0.7
  xdotool type --delay 150 'htm'
  xdotool type --delay 150 'lynx ~'
  xdotool key Return
  sleep 0.7
  xdotool key Escape
  sleep 0.7
  xdotool type --delay 150 y
  xdotool key Return
fi
if wait_for -t 60 -i 0.1 dosbox_ended; then
  pass
else
  fail "KDXCFG ends and DOSBox exits after the last key"
  kill "$dosbox_pid" 2>/dev/null
fi
wait "$dosbox_pid" 2>/dev/null
dosbox_pid=""

# The sample is sorted by extension; HTM goes between GIF and PCX.
{
  head -n 6 "$sample"
  cfg_line HTM 'LYNX ~'
  tail -n +7 "$sample"
} >"$scratch/expected"
mtype -i "$floppy" ::/KDX.CFG >"$scratch/saved" 2>&1
check "A:\\KDX.CFG is saved with the new entry, sorted, byte for byte" cmp -s "$scratch/expected" "$scratch/saved"
cmp -s "$scratch/expected" "$scratch/saved" || diff <(cat -A "$scratch/expected") <(cat -A "$scratch/saved")
check "nothing else is left on the floppy (found: $(root_names "$floppy"))" \
  test "$(root_names "$floppy")" = "KDX.CFG KDXCFG.EXE KDXCFG.TXT"
code=$(dosbox_exit_code "$scratch/c/EXIT.TXT")
check "KDXCFG ended with exit code 0 (got $code)" test "$code" = 0
fsck.fat -n "$floppy" >"$scratch/fsck-after.log" 2>&1
status=$?
check "fsck.fat -n finds the floppy clean after the save" test "$status" -eq 0
[ "$status" -eq 0 ] || sed 's/^/  /' "$scratch/fsck-after.log"

finish "DOS package"
