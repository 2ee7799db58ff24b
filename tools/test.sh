#!/usr/bin/env bash
# Checks the sources' format, builds everything and runs every test: the
# unit, scenario and end-to-end tests with the compile of the core for the
# 16-bit target and the DOS programs under DOSBox, then the host tests once
# more under AddressSanitizer and UndefinedBehaviorSanitizer (the DOS
# programs are not host code), and a short run of each fuzz target. JOBS
# caps the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh test
jobs=${JOBS:-$(nproc)}

# The C and C++ sources are formatted as .clang-format says; cheap, so first.
find src tests bench tools \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The DOS programs' sizes, as README's DOS section has them read.
if [ -f build/dos/kdxcfg_dos.elf ]; then bash tools/dos_sizes.sh build; fi
# The benchmark's harness works (its figures are not judged here).
bash bench/run.sh --smoke --kdxcfg build/kdxcfg
# The DOS program's benchmark produces every figure (not judged either).
bash bench/dos/run.sh --smoke --profile --build build

cmake -S . -B build-sanitize -DKDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -E '^freestanding_core$' -LE '^dos$'

# A short run of each fuzz target from its seed corpus, with a fixed seed.
bash tools/fuzz.sh smoke
