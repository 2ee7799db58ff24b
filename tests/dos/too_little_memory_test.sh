#!/usr/bin/env bash
# KDXCFG.EXE started with too little memory for its two segments: LOADFIX
# holds back all but about 40 KiB of the memory a program is given there
# (FREEMEM.EXE measures it first: the machines give different amounts), and
# the program must say so and end before it touches the screen or a file.
# (LOADFIX reports its own exit code, not the program's, so the 255 the
# program ends with is not visible here.)
#
#   too_little_memory_test.sh KDXCFG.EXE FREEMEM.EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/dosbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
left_kib=40
mkdir -p "$work/c"
cp "$2" "$work/c/FREEMEM.EXE"
dosbox_run vgaonly "$work/c" "$work/free.log" FREEMEM || true
paragraphs=$(tr -d '\r' <"$work/c/FREEMEM.TXT" 2>/dev/null | sed -n 's/^paragraphs=//p')
if [ -z "$paragraphs" ]; then
  echo "FAIL: FREEMEM.EXE wrote no FREEMEM.TXT on $DOS_MACHINE_NAME"
  exit 1
fi
hold=$((paragraphs * 16 / 1024 - left_kib))

rm -f "$work/c/"*
cp "$1" "$work/c/KDXCFG.EXE"
dosbox_run vgaonly "$work/c" "$work/dosbox.log" "loadfix -$hold KDXCFG > C:\\OUT.TXT" || true
said=$(tr -d '\r' <"$work/c/OUT.TXT" 2>/dev/null || true)
if grep -qx "Not enough memory to run KDXCFG." <<<"$said" && [ ! -e "$work/c/KDX.CFG" ]; then
  echo "too little memory on $DOS_MACHINE_NAME ($((paragraphs * 16)) bytes free, $hold KiB held back):" \
    "refused with its message, no KDX.CFG written"
  exit 0
fi
echo "FAIL: on $DOS_MACHINE_NAME, with $((paragraphs * 16)) bytes free and $hold KiB held back, the program said:"
echo "$said"
exit 1
