#!/usr/bin/env bash
# The DOS program's benchmark: builds the timing build KDXTIME.EXE (the test
# build, which takes its keys from a script, with PIT channel 0 read at every
# key wait and around LoadTable, SortRecords, ClearScreen and SaveTable), the
# launcher LAUNCH.EXE that starts the clock and runs it by EXEC, and the
# store-counting build KDXSTORE.EXE and the floor FLOOR.EXE; runs one
# navigation with each of the two builds in one DOSBox start on each machine,
# speed and table size, then the floor of each of its steps (what they are is
# taken from that run by bench/dos/floor_script.py) in a second start, and
# prints the tables of emulated times, with the floors, and of display stores
# (bench/dos/table.py).
#
# Usage: bench/dos/run.sh [--runs N] [--entries 10,100,500] [--cycles 3000,8000]
#        [--machines vgaonly,cga] [--build DIR] [--keep DIR] [--smoke] [--profile]
#   --build DIR  take the DOS programs from DIR (default: a Release build in
#                build-bench/); --keep DIR keeps each run's EXEC.DAT, TIMES.DAT,
#                STORES.DAT, PAGES.DMP, KDX.CFG, FLOOR.EXEC.DAT and FLOOR.TIMES.DAT
#                there (the two builds' and the floor's pages and KDX.CFG are
#                the same, or the run fails); --smoke: one short run of each machine,
#                checking that every figure is produced, never its value;
#                --profile: also a run of the timing build under LAUNCH.EXE's
#                sampler, whose profile (bench/dos/profile.py) follows each
#                machine and speed's tables.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
runs=1 entries=10,100,500 cycles=3000,8000 machines=vgaonly,cga build= keep= smoke= profile=
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --machines) machines=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    --smoke) smoke=1; runs=1 entries=100 cycles=3000; shift ;;
    *) echo "bench/dos/run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ]; then
  bash tools/deps.sh test
  build=build-bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kdxtime_dos kdxstore_dos kdx_launch_dos \
    kdxfloor_dos >/dev/null
fi
for program in KDXTIME.EXE KDXSTORE.EXE LAUNCH.EXE FLOOR.EXE; do
  [ -f "$build/$program" ] || { echo "bench/dos/run.sh: no $build/$program" >&2; exit 1; }
done
source tests/dos/dosbox_lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -z "$keep" ] || mkdir -p "$keep"

# The keys of one run; table.py names each step by them, so the two lists
# go together (table.py --keys prints its own).
mapfile -t keys < <(python3 bench/dos/table.py --keys)

# A KDX.CFG of N entries as the program saves it: sorted, distinct
# extensions, with the viewers of tools/KDX.CFG.sample in turn.
viewers=('C:\UTILS\LIST.COM ~' 'LIST.COM ~ /P' 'C:\UTILS\SHOWPIC.EXE ~ /NOF'
  'C:\UTILS\HEXVIEW.COM ~ /NH' 'C:\UTILS\SHOWPIC.EXE ~ /NOF /NH' 'SHOWPIC.EXE ~'
  'C:\UTILS\UNPACK.EXE -V ~')
fixture() {
  local n="$1" i
  for ((i = 0; i < n; i++)); do
    cfg_line "$(printf '%03d' "$i")" "${viewers[i % ${#viewers[@]}]}"
  done
}

results=() profiles=()
IFS=, read -ra machine_list <<<"$machines"
IFS=, read -ra cycle_list <<<"$cycles"
IFS=, read -ra entry_list <<<"$entries"
for ((run = 1; run <= runs; run++)); do
  for machine in "${machine_list[@]}"; do
    for speed in "${cycle_list[@]}"; do
      for n in "${entry_list[@]}"; do
        name="$machine-$speed-$n-$run"
        case_dir="$work/$name"
        dirs=(TIME STORE) commands=('cd \TIME' LAUNCH 'cd \STORE' KDXSTORE)
        [ -z "$profile" ] || { dirs+=(PROF); commands+=('cd \PROF' 'LAUNCH P'); }
        for d in "${dirs[@]}"; do mkdir -p "$case_dir/$d"; done
        cp "$build/LAUNCH.EXE" "$build/KDXTIME.EXE" "$case_dir/TIME/"
        cp "$build/KDXSTORE.EXE" "$case_dir/STORE/"
        [ -z "$profile" ] || cp "$build/LAUNCH.EXE" "$build/KDXTIME.EXE" "$case_dir/PROF/"
        for d in "${dirs[@]}"; do
          fixture "$n" >"$case_dir/$d/KDX.CFG"
          python3 tests/dos/key_script.py "$case_dir/$d/KEYS.SCR" "${keys[@]}"
        done
        DOSBOX_CYCLES="fixed $speed" dosbox_run "$machine" "$case_dir" "$case_dir/dosbox.log" \
          "${commands[@]}" || true
        for f in TIME/EXEC.DAT TIME/TIMES.DAT STORE/STORES.DAT; do
          [ -s "$case_dir/$f" ] || { echo "bench/dos/run.sh: $name: no $f" >&2; exit 1; }
        done
        for f in PAGES.DMP KDX.CFG; do
          cmp -s "$case_dir/TIME/$f" "$case_dir/STORE/$f" ||
            { echo "bench/dos/run.sh: $name: the two builds' $f differ" >&2; exit 1; }
        done
        if [ -n "$profile" ]; then
          for f in PROF/PROFILE.DAT PROF/SAMPLES.DAT PROF/TIMES.DAT; do
            [ -s "$case_dir/$f" ] || { echo "bench/dos/run.sh: $name: no $f" >&2; exit 1; }
          done
          for f in PAGES.DMP KDX.CFG; do
            cmp -s "$case_dir/TIME/$f" "$case_dir/PROF/$f" ||
              { echo "bench/dos/run.sh: $name: the profiled run's $f differs" >&2; exit 1; }
          done
          profiles+=("$machine" "$speed" "$n" "$case_dir/PROF")
          if [ -n "$keep" ]; then
            for f in PROFILE.DAT SAMPLES.DAT TIMES.DAT; do cp "$case_dir/PROF/$f" "$keep/$name.PROF.$f"; done
          fi
        fi
        cp "$case_dir/STORE/STORES.DAT" "$case_dir/TIME/"
        # The floor of each step, from what this run did, in a second start.
        mkdir -p "$case_dir/FLOOR"
        cp "$build/LAUNCH.EXE" "$case_dir/FLOOR/"
        fixture "$n" >"$case_dir/FLOOR/KDX.CFG"
        python3 tests/dos/key_script.py "$case_dir/FLOOR/KEYS.SCR" "${keys[@]}"
        python3 bench/dos/floor_script.py "$machine" "$case_dir/TIME" "$build/FLOOR.EXE" \
          "$build/KDXTIME.EXE" "$case_dir/FLOOR"
        DOSBOX_CYCLES="fixed $speed" dosbox_run "$machine" "$case_dir" "$case_dir/floor.log" \
          'cd \FLOOR' 'LAUNCH F' || true
        for f in EXEC.DAT TIMES.DAT; do
          [ -s "$case_dir/FLOOR/$f" ] || { echo "bench/dos/run.sh: $name: no FLOOR/$f" >&2; exit 1; }
          cp "$case_dir/FLOOR/$f" "$case_dir/TIME/FLOOR.$f"
        done
        for f in PAGES.DMP KDX.CFG; do
          cmp -s "$case_dir/TIME/$f" "$case_dir/FLOOR/$f" ||
            { echo "bench/dos/run.sh: $name: the floor's $f differs from the program's" >&2; exit 1; }
        done
        results+=("$machine" "$speed" "$n" "$case_dir/TIME")
        if [ -n "$keep" ]; then
          for f in EXEC.DAT TIMES.DAT STORES.DAT PAGES.DMP KDX.CFG FLOOR.EXEC.DAT FLOOR.TIMES.DAT; do cp "$case_dir/TIME/$f" "$keep/$name.$f"; done
        fi
      done
    done
  done
done
python3 bench/dos/table.py ${smoke:+--smoke} "${results[@]}"
[ -z "$profile" ] ||
  python3 bench/dos/profile.py "$build/dos/kdxtime_dos.elf" "${profiles[@]}"
