#!/usr/bin/env bash
# The INT 24h entry of the DOS platform with the guard's handler behind it,
# on the real machine: CRITERR.EXE enters INT 24h as DOS does, with known
# registers; the answer must be Ignore (AL 00h) and every other register,
# AH, BP, DS and ES included, must come back as it was passed.
#
#   critical_entry_test.sh CRITERR.EXE
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/dosbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
cp "$1" "$work/c/CRITERR.EXE"
mapfile -t exit_commands < <(dosbox_errorlevel_commands 'C:\EXIT.TXT')
dosbox_run vgaonly "$work/c" "$work/dosbox.log" CRITERR "${exit_commands[@]}" || true

# What went in: AX 0102h (AH 01h, AL drive 2), BX 4444h, CX 5555h, DX 6666h,
# SI 7777h, DI 0002h, BP 3333h, DS 2222h, ES 1111h.
expected="ax=0100
bx=4444
cx=5555
dx=6666
si=7777
di=0002
bp=3333
ds=2222
es=1111
seen=1"
code=$(dosbox_exit_code "$work/c/EXIT.TXT")
got=$(tr -d '\r' <"$work/c/CRITERR.TXT" 2>/dev/null | tr 'A-F' 'a-f' || true)
if [ "$code" = 0 ] && [ "$got" = "$(echo "$expected" | tr 'A-F' 'a-f')" ]; then
  echo "critical-error entry: answered Ignore, every other register as passed"
  exit 0
fi
echo "FAIL: CRITERR.EXE ended with $code; wrote:"
echo "$got"
echo "expected:"
echo "$expected"
exit 1
