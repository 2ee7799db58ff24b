#!/usr/bin/env bash
# KDXCFG.EXE started with too little memory for its two segments: DOSBox's
# LOADFIX holds back all but a few KiB of conventional memory, and the
# program must say so and end before it touches the screen or a file.
# (LOADFIX reports its own exit code, not the program's, so the 255 the
# program ends with is not visible here.)
#
#   too_little_memory_test.sh KDXCFG.EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/dosbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
cp "$1" "$work/c/KDXCFG.EXE"
dosbox_run vgaonly "$work/c" "$work/dosbox.log" 'loadfix -600 KDXCFG > C:\OUT.TXT' || true
said=$(tr -d '\r' <"$work/c/OUT.TXT" 2>/dev/null || true)
if grep -qx "Not enough memory to run KDXCFG." <<<"$said" && [ ! -e "$work/c/KDX.CFG" ]; then
  echo "too little memory: refused with its message, no KDX.CFG written"
  exit 0
fi
echo "FAIL: with 600 KiB held back the program said:"
echo "$said"
exit 1
