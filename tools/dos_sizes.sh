#!/usr/bin/env bash
# Prints the sizes of the DOS programs as the last build linked them: the
# program file, the code segment, the parts of the data segment and what is
# left of its 64 KiB, and the memory the program asks DOS for. Read from
# the linked ELF files, so the figures are those of the build, never a copy.
#
#   bash tools/dos_sizes.sh [BUILD_DIR] [PROGRAM...]
#
# BUILD_DIR defaults to build/; PROGRAM is a target name of the DOS build
# (kdxcfg_dos, kdxtest_dos, ...), by default KDXCFG.EXE's and KDXTEST.EXE's.
# The deepest stack use is measured in DOSBox, not here: the deep orders
# test prints it (ctest --test-dir build -R dos_deep_orders -V).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(kdxcfg_dos kdxtest_dos)

# Thousands with commas, as README writes them.
grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }

for program in "${programs[@]}"; do
  elf=$build/dos/$program.elf
  [ -f "$elf" ] || { echo "dos_sizes: no $elf (build the DOS programs first)" >&2; exit 1; }
  declare -A at=()
  while read -r value _ name; do at[$name]=$((16#$value)); done < <(nm "$elf" | grep ' __')
  section() { size -A "$elf" | awk -v name="$1" '$1 == name { print $2 }'; }

  code=$(section .text)
  data=$(section .data)
  zeroed=$(section .bss)
  record=$(section .editor)
  start_stack=$(size -A "$elf" | awk '$1 == ".data" { print $3 }')
  stack=$((at[__stack_top] - at[__bss_end]))
  used=${at[__stack_top]}
  file=${at[__file_size]}
  # DOS keeps the PSP's 16 paragraphs, then the code, then the data segment.
  paragraphs=$((16 + at[__code_paragraphs] + at[__data_paragraphs]))

  echo "$program"
  printf '  program file         %8s bytes\n' "$(grouped "$file")"
  printf '  code                 %8s bytes of 65,536\n' "$(grouped "$code")"
  printf '  start-up stack       %8s bytes\n' "$(grouped "$start_stack")"
  printf '  constants and data   %8s bytes\n' "$(grouped "$data")"
  printf '  editor record        %8s bytes, cleared by the program, not at start\n' \
    "$(grouped "$record")"
  printf '  zeroed data          %8s bytes, of which\n' "$(grouped "$zeroed")"
  # Its objects of a kilobyte or more, largest first.
  nm -C -S --size-sort -r "$elf" | awk '$3 ~ /^[bB]$/' |
    while read -r address hex _ name; do
      if [ $((16#$address)) -ge "${at[__bss_start]}" ] && [ $((16#$hex)) -ge 1024 ]; then
        printf '    %-17s  %8s bytes\n' "${name##*::}" "$(grouped $((16#$hex)))"
      fi
    done
  printf '  stack                %8s bytes\n' "$(grouped "$stack")"
  printf '  data segment used    %8s bytes, %s of 65,536 left\n' "$(grouped "$used")" \
    "$(grouped $((65536 - used)))"
  printf '  memory asked of DOS  %8s paragraphs, PSP included\n' "$(grouped "$paragraphs")"
done
