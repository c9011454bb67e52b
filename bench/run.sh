#!/usr/bin/env bash
# Builds the timer and the benchmarks in build-bench/, runs them and prints
# the table. Extra arguments go to bench.py (for example --rounds 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
bash "$root/scripts/deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALVORIN_BUILD_BENCH=ON -DGALVORIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
exec python3 "$root/bench/bench.py" --build "$build" "$@"
