#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang's libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz/ and runs them.
#
#   tools/fuzz.sh smoke
#       each target for a fixed number of inputs from its seed corpus, with a
#       fixed seed: a repeatable run of a few seconds (part of tools/test.sh)
#   tools/fuzz.sh long SECONDS [TARGET=JOBS ...]
#       the three targets side by side for SECONDS each, TARGET (file, key,
#       editor) with JOBS processes (1 unless given); the grown corpus, the
#       logs and any finding go to fuzz-out/TARGET/, and the figures of each
#       run are printed at the end
#   tools/fuzz.sh twin COUNT [SEED [OPTION ...]]
#       the two machines side by side: COUNT random cases (seed 1 unless
#       given) of the DOS test build in DOSBox against the virtual PC, every
#       page, exit code, KDX.CFG and leftover file compared; a differing
#       case is printed and kept in fuzz-out/twin/. Options go on to
#       tests/dos/twin_fuzz.py (--first I runs from case I; --jobs, --batch);
#       DOS_MACHINE=dosbox-x runs the DOS side in DOSBox-X instead
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-smoke}
targets=(file key editor)

bash tools/deps.sh test
if [ "$mode" = twin ]; then
  count=${2:?usage: tools/fuzz.sh twin COUNT [SEED [OPTION ...]]}
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"${JOBS:-$(nproc)}" --target twin_host kdxtest_dos kdx_faults_dos kdx_detect_dos \
    >/dev/null
  exec python3 tests/dos/twin_fuzz.py --program build/KDXTEST.EXE --host build/tests/dos/twin_host \
    --faults build/FAULTS.EXE --count "$count" --seed "${3:-1}" --out "$root/fuzz-out/twin" "${@:4}"
fi
cmake -S . -B build-fuzz -DKDX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}" >/dev/null

binary() { printf '%s' "$root/build-fuzz/tests/fuzz/$1_fuzz"; }
max_len() { if [ "$1" = key ]; then echo 4096; else echo 40000; fi; }
options() {  # options TARGET
  echo "-max_len=$(max_len "$1") -timeout=10 -rss_limit_mb=2048 -print_final_stats=1"
}

case "$mode" in
  smoke)
    declare -A runs=([file]=3000 [key]=50000 [editor]=800)
    for target in "${targets[@]}"; do
      work=$(mktemp -d)
      # New inputs go to the first directory, never into the seed corpus.
      if ! (cd "$work" && "$(binary "$target")" $(options "$target") -seed=1 \
        -runs="${runs[$target]}" "$work" "$root/tests/fuzz/corpus/$target" >"$work/log" 2>&1); then
        tail -40 "$work/log"
        echo "fuzz smoke: $target FAILED (the input is in $work)"
        exit 1
      fi
      echo "fuzz smoke: $target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -1)"
      rm -rf "$work"
    done
    ;;
  long)
    seconds=${2:?usage: tools/fuzz.sh long SECONDS [TARGET=JOBS ...]}
    declare -A jobs=([file]=1 [key]=1 [editor]=1)
    for setting in "${@:3}"; do jobs[${setting%%=*}]=${setting#*=}; done
    pids=()
    for target in "${targets[@]}"; do
      out="$root/fuzz-out/$target"
      mkdir -p "$out/corpus"
      # A copy of its own, so that a rebuild during the run changes nothing.
      cp "$(binary "$target")" "$out/${target}_fuzz"
      (cd "$out" && "$out/${target}_fuzz" $(options "$target") -max_total_time="$seconds" \
        -artifact_prefix="$out/" -jobs="${jobs[$target]}" -workers="${jobs[$target]}" \
        "$out/corpus" "$root/tests/fuzz/corpus/$target" >"$out/run.log" 2>&1) &
      pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    for target in "${targets[@]}"; do
      out="$root/fuzz-out/$target"
      echo "== $target (${jobs[$target]} processes, $seconds s each)"
      # Each process logs to fuzz-N.log; run.log repeats them.
      for log in "$out"/fuzz-*.log; do
        [ -f "$log" ] || continue
        grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$log" | tail -1 | sed "s|^|  $(basename "$log"): |"
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" |
          sed 's/^/    /'
      done
      ls "$out" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | sed 's/^/  finding: /' || true
    done
    exit $status
    ;;
  *)
    echo "usage: tools/fuzz.sh smoke | long SECONDS [TARGET=JOBS ...] | twin COUNT [SEED]" >&2
    exit 2
    ;;
esac
