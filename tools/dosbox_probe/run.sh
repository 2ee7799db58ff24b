#!/usr/bin/env bash
# Builds PROBE.COM and runs it in DOSBox once per machine type (and, where the
# adapter has one, once more in mode 07h), then once per way of starting it,
# and prints the measurements as tables on standard output.
#
#   bash tools/dosbox_probe/run.sh [output-dir]
#
# Needs the Debian packages dosbox and nasm. Each DOSBox run is headless
# (SDL's dummy drivers) and bounded by a timeout.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$(mktemp -d /tmp/dosbox_probe.XXXXXX)}"
run_timeout=60

for tool in dosbox nasm; do
  command -v "$tool" >/dev/null || {
    echo "run.sh: $tool is missing (apt-get install dosbox nasm)" >&2
    exit 1
  }
done

drive="$out/c"
mkdir -p "$drive/SUB" "$drive/OUT" "$drive/OTHER"
nasm -f bin -o "$drive/SUB/PROBE.COM" "$here/probe.asm"

# One DOSBox session: machine type, name of the result (at most 8 characters,
# a DOS file name), then the DOS commands to run from C:\; the last of them
# runs the probe with its output redirected to C:\OUT\<name>.TXT.
run_case() {
  local machine="$1" name="$2"
  shift 2
  local conf="$out/$name.conf"
  cat >"$conf" <<EOF
[dosbox]
machine=$machine
[cpu]
core=normal
cycles=fixed 3000
[mixer]
nosound=true
[midi]
mpu401=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[autoexec]
EOF
  local args=(-conf "$conf" -c "mount c \"$drive\"" -c "c:")
  local cmd
  for cmd in "$@"; do args+=(-c "$cmd"); done
  args+=(-c "exit")
  local result="$drive/OUT/${name^^}.TXT" # DOS names are upper case, 8.3
  rm -f "$result"
  if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$run_timeout" \
    dosbox "${args[@]}" >"$out/$name.log" 2>&1; then
    echo "run.sh: dosbox for $name did not finish cleanly (see $out/$name.log)" >&2
  fi
  if [ -s "$result" ]; then
    tr -d '\r' <"$result" >"$out/$name.txt"
  else
    echo "run.sh: $name wrote no output" >&2
    : >"$out/$name.txt"
  fi
}

# DOSBox runs its default machine when it does not know the name it is given.
machine_known() {
  ! grep -qi "not a valid value for variable: machine" "$out/$1.log"
}

machines=(mda hercules cga tandy pcjr ega vgaonly svga_s3)
# Where the adapter can drive a monochrome display: the run's name and machine.
mono_runs=(ega_07:ega vga_07:vgaonly s3_07:svga_s3)

columns=()
unknown=()
for m in "${machines[@]}"; do
  run_case "$m" "$m" 'cd \SUB' "probe > C:\\OUT\\$m.TXT"
  if machine_known "$m"; then columns+=("$m"); else unknown+=("$m"); fi
done
for r in "${mono_runs[@]}"; do
  run_case "${r#*:}" "${r%%:*}" 'cd \SUB' "probe 07 > C:\\OUT\\${r%%:*}.TXT"
  columns+=("${r%%:*}")
done

# The program path DOS leaves in the environment, by how the program is named.
starts=(
  'path_a|cd \SUB|probe'
  'path_b|cd \SUB|PROBE.COM'
  'path_c|cd \OTHER|C:\SUB\PROBE.COM'
  'path_d|cd \OTHER|c:\sub\probe.com'
  'path_e|cd \|sub\probe'
  'path_f|cd \SUB|ver set 3 30|probe'
)
for s in "${starts[@]}"; do
  IFS='|' read -r -a part <<<"$s"
  name="${part[0]}"
  last=$((${#part[@]} - 1))
  cmds=("${part[@]:1:$last-1}")
  cmds+=("${part[$last]} > C:\\OUT\\$name.TXT")
  run_case svga_s3 "$name" "${cmds[@]}"
  printf '%s\n' "${part[@]:1}" | paste -sd '|' | sed 's/^/start=/' >>"$out/$name.txt"
done

# A table of name=value files: one row per name that matches the first
# pattern and not the second, one column per file.
table() {
  local filter="$1" skip="$2"
  shift 2
  awk -F= -v filter="$filter" -v skip="$skip" '
    FNR == 1 { col = FILENAME; sub(/.*\//, "", col); sub(/\.txt$/, "", col); cols[++n] = col }
    {
      key = $1; val = substr($0, length($1) + 2)
      if (key !~ filter || key ~ skip) next
      if (!(key in seen)) { seen[key] = 1; keys[++k] = key }
      v[key, col] = val
    }
    END {
      w0 = 4
      for (i = 1; i <= k; i++) if (length(keys[i]) > w0) w0 = length(keys[i])
      for (j = 1; j <= n; j++) {
        w[j] = length(cols[j])
        for (i = 1; i <= k; i++) if (length(v[keys[i], cols[j]]) > w[j]) w[j] = length(v[keys[i], cols[j]])
      }
      printf "%-" w0 "s", "name"
      for (j = 1; j <= n; j++) printf "  %-" w[j] "s", cols[j]
      printf "\n"
      for (i = 1; i <= k; i++) {
        printf "%-" w0 "s", keys[i]
        for (j = 1; j <= n; j++) {
          cell = ((keys[i], cols[j]) in v) ? v[keys[i], cols[j]] : "-"
          printf "  %-" w[j] "s", cell
        }
        printf "\n"
      }
    }' "$@" | sed 's/ *$//'
}

files=()
for c in "${columns[@]}"; do files+=("$out/$c.txt"); done

echo "DOSBox: $(dosbox -version 2>/dev/null | grep -m1 -o 'version [^,]*'), cycles=fixed 3000, core=normal"
echo "Values in hex except .differ, .trans and .until (decimal, over 32768 reads)."
[ ${#unknown[@]} -eq 0 ] || echo "Machine types this DOSBox does not know (left out): ${unknown[*]}"
echo
echo "== BIOS data area, INT 10h, status ports (mode as left by the BIOS; _07: after INT 10h AX=0007h)"
table '^(arg|bda|int10|port)' '\.head$' "${files[@]}"
echo
echo "== status ports: the bit over the first 16 back-to-back reads"
table '\.head$' '^$' "${files[@]}"
echo
echo "== DOS (machine svga_s3): version, program path in the environment, INT 21h 47h"
pfiles=()
for s in "${starts[@]}"; do pfiles+=("$out/${s%%|*}.txt"); done
table '^(start|dos|env)' '^$' "${pfiles[@]}"
echo
echo "raw output: $out"
