#!/usr/bin/env bash
# Builds the timer and the benchmarks in build-bench/ (the preset "bench"),
# runs them and prints the table. Extra arguments go to bench.py (for example
# --rounds 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
bash "$root/scripts/deps.sh" bench
bash "$root/scripts/build.sh" --preset bench >/dev/null
exec python3 "$root/bench/bench.py" --build "$root/$(tree_dir bench)" "$@"
