#!/usr/bin/env bash
# The benchmark: builds a Release kdxcfg and the ncurses floor, then measures
# them beside dialog, whiptail and the spawn floor (true) in an 80x25
# pseudo-terminal and prints the table.
# Usage: bench/run.sh [--kdxcfg BIN] [harness options: --runs N, --entries
#        10,100,500, --no-callgrind, --smoke, --screens FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh bench
kdxcfg=
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --kdxcfg) kdxcfg=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
mkdir -p build-bench
if [ -z "$kdxcfg" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench -j8 --target kdxcfg >/dev/null
  kdxcfg=build-bench/kdxcfg
fi
cc -O2 -Wall -Wextra -o build-bench/floor bench/floor.c -lncursesw
if [ ${#args[@]} -eq 0 ] || [[ " ${args[*]} " != *" --smoke "* && " ${args[*]} " != *" --screens "* ]]; then
  echo "kdxcfg: $(stat -c %s "$kdxcfg") bytes; needs: $(ldd "$kdxcfg" | awk '/=>/ {print $1}' | tr '\n' ' ')"
fi
exec /usr/bin/python3 bench/harness.py --kdxcfg "$kdxcfg" --floor build-bench/floor "${args[@]}"
