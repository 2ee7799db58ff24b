#!/usr/bin/env bash
# The adapter detection on real BIOSes: DETECT.EXE under the machine types
# of DOSBox and DOSBox-X, each result held against what the detection steps
# give for that machine's BIOS answers (as tools/dosbox_probe/results.txt
# records them for DOSBox), and, where the virtual PC has a profile of the
# same adapter, against the detection on that profile (twin_host --detect).
# The cases run side by side.
#
#   detect_video_test.sh DETECT.EXE twin_host
set -euo pipefail
program=$1
twin_host=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=dosbox_lib.sh
source "$here/dosbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every case below shares these answers of the probe: the page size at
# 0040:004Ch is 1000h (so a page is 100h paragraphs), and INT 10h AH=0Fh gives
# AH=50h (80 columns: rowBytes 160) and BH=00h (page 0), so pageSegment is
# displaySegment. No BIOS is asked about port 3BAh unless the CRT controller
# byte at 0040:0063h is B4h.
#
# case     machine  arguments  adapterCode displaySegment retracePort page pageSegment rowBytes
#
# hercules: CRTC 03B4h -> mono, segment B000h; 3BAh bit 7 toggles (first
#   differs after 3691 of 32768 reads) -> Hercules, code 2, asked nothing else.
# cga: CRTC 03D4h -> B800h; 1A00h comes back AX=1A00h (AL 00h: unknown);
#   1210h comes back BX=3410h (BL still 10h: no EGA); not mono; 1A00h again
#   AL 00h -> CGA, code 3, retracePort 3DAh.
# tandy: the same answers as cga (1A00h -> 1A00h, 1210h -> BX=3410h) -> code
#   3, B800h, 3DAh.
# ega: CRTC 03D4h -> B800h; 1A00h -> AX=1A00h (unknown); 1210h -> BX=0003h
#   (BL 03h: an EGA; BH 00h: colour mode), CX=0009h (switches 09h AND 6 = 0,
#   not 6) -> EGAColour, code 5, no retrace port.
# vgaonly: CRTC 03D4h -> B800h; 1A00h -> AX=001Ah (known), BL 08h (VGA,
#   analog colour) and the controller not at 3B4h -> VGAColour, code 7.
# ega_07 (mode 07h first): CRTC 03B4h -> B000h; 3BAh bit 7 stays 0 over 32768
#   reads -> no Hercules; 1A00h -> AX=1A00h (unknown); 1210h -> BX=0103h (BL
#   03h: an EGA; BH 01h: mono mode), CX=0009h (09h AND 6 = 0) -> EGAMono,
#   code 4. INT 10h AH=0Fh -> AX=5007h: still 80 columns, page 0.
# vga_07 (mode 07h first): CRTC 03B4h -> B000h; 3BAh bit 7 stays 0 -> no
#   Hercules; 1A00h -> AX=001Ah, BL 08h (VGA, analog colour) with the
#   controller at 3B4h -> VGAMono, code 6.
# vga_p1 (mode 03h, then page 1 with INT 10h AH=05h, which sets 0040:0062h
#   and what AH=0Fh gives in BH): detection as vgaonly, code 7, B800h; page 1
#   -> pageSegment B800h + 1 * (1000h / 16) = B900h.
# cga_40 (mode 01h, 40 x 25, then page 1): detection as cga, code 3, 3DAh;
#   the BIOS gives 28h columns (rowBytes 80) and sets the page size to 0800h
#   -> pageSegment B800h + 1 * (0800h / 16) = B880h.
# svga (svga_s3, the S3 card): the answers of vgaonly -> code 7.
# DOSBox-X (its answers not probed register by register) gives each machine
# type above the same results, and:
# mda: CRTC 03B4h -> B000h; 3BAh bit 7 stays 0 -> no Hercules; no VGA
#   display code and no EGA in a colour mode; CRTC at 3B4h -> MDA, code 1.
# mcga: CRTC 03D4h -> B800h; 1A00h known but its display code neither 07h
#   nor 08h; no EGA; not mono; display code not 0Bh -> MCGAColour, code 9,
#   no retrace port.
# mcga_40 (mode 01h, then page 1): detection as mcga, code 9; 40 columns and
#   a page of 0800h -> B880h.
cases=(
  "hercules hercules -     2 B000 0000 0 B000 160"
  "cga      cga      -     3 B800 03DA 0 B800 160"
  "tandy    tandy    -     3 B800 03DA 0 B800 160"
  "ega      ega      -     5 B800 0000 0 B800 160"
  "vgaonly  vgaonly  -     7 B800 0000 0 B800 160"
  "ega_07   ega      07    4 B000 0000 0 B000 160"
  "vga_07   vgaonly  07    6 B000 0000 0 B000 160"
  "vga_p1   vgaonly  03_1  7 B800 0000 1 B900 160"
  "cga_40   cga      01_1  3 B800 03DA 1 B880 80"
  "svga     svga_s3  -     7 B800 0000 0 B800 160"
)
if [ "$DOS_MACHINE" = dosbox-x ]; then
  cases+=(
    "mda      mda      -     1 B000 0000 0 B000 160"
    "mcga     mcga     -     9 B800 0000 0 B800 160"
    "mcga_40  mcga     01_1  9 B800 0000 1 B880 80"
  )
fi
fields=(adapterCode displaySegment retracePort page pageSegment rowBytes)

# Every case in a directory of its own, all started at once.
for row in "${cases[@]}"; do
  read -r name machine arguments _ <<<"$row"
  drive="$work/$name"
  mkdir -p "$drive"
  cp "$program" "$drive/DETECT.EXE"
  command="DETECT"
  if [ "$arguments" != "-" ]; then command="DETECT ${arguments//_/ }"; fi
  mapfile -t exit_code_commands < <(dosbox_errorlevel_commands EXIT.TXT)
  { dosbox_run "$machine" "$drive" "$work/$name.log" "$command" "${exit_code_commands[@]}" &&
    touch "$work/$name.ended"; } &
done
wait

for row in "${cases[@]}"; do
  read -r name machine arguments expected_values <<<"$row"
  read -r -a expected <<<"$expected_values"
  drive="$work/$name"
  if [ ! -e "$work/$name.ended" ]; then
    fail "$name: $DOS_MACHINE_NAME did not end cleanly (log: $(tail -3 "$work/$name.log"))"
    continue
  fi
  exit_code=$(dosbox_exit_code "$drive/EXIT.TXT")
  check "$name: DETECT ended with exit code $exit_code" test "$exit_code" = 0
  if [ ! -f "$drive/DETECT.TXT" ]; then
    fail "$name: no DETECT.TXT"
    continue
  fi

  declare -A got=()
  while IFS='=' read -r key value; do
    got[$key]=${value%$'\r'}
  done <"$drive/DETECT.TXT"
  measured=""
  for i in "${!fields[@]}"; do
    field=${fields[$i]}
    measured+=" $field=${got[$field]:-?}"
    check "$name: $field is ${got[$field]:-missing}, expected ${expected[$i]}" \
      test "${got[$field]:-}" = "${expected[$i]}"
  done
  # A second DetectVideo hands back the stored code without detecting again.
  check "$name: DetectVideo after the first drawing call gave ${got[detectAgain]:-nothing}" \
    test "${got[detectAgain]:-}" = "${expected[0]}"
  # The virtual PC's profile of the adapter, in its start-up mode, detects
  # the same, field for field.
  profile=""
  if [ "$arguments" = "-" ] && "$twin_host" --detect "$machine" >"$work/$name.host" 2>/dev/null; then
    profile=", as the virtual PC's $machine profile"
    check "$name: the virtual PC's $machine profile detects $(tr -d '\r' <"$work/$name.host" | paste -sd ' ')" \
      cmp -s "$drive/DETECT.TXT" "$work/$name.host"
  fi
  echo "$name ($machine, ${arguments//_/ }):$measured$profile"
  unset got
done

finish "detection on $DOS_MACHINE_NAME (${#cases[@]} cases)"
