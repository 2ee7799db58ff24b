#!/usr/bin/env bash
# Builds kdxcfg and starts it in this terminal. KDX.CFG lives beside the
# program, in build/; the first time only, it is seeded from a small sample.
# Arguments go to kdxcfg (tools/run.sh --adapter=hercules, say).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kdxcfg >/dev/null
if [ ! -e build/.kdx-seeded ]; then
  [ -e build/KDX.CFG ] || cp tools/KDX.CFG.sample build/KDX.CFG
  touch build/.kdx-seeded
fi
# Started from its own directory, so that KDX.CFG is found there even where
# the program's full path is too long for a DOS path.
cd build
exec ./kdxcfg "$@"
