#!/usr/bin/env bash
# Builds the Windows program and its layout floor (build-windows/, the preset
# "windows" with the benchmarks), and the X observer of the benchmarks
# (build-bench/), then measures the program's start-up under Wine against the
# floor and prints the table (bench/windows.py). Extra arguments go to
# windows.py (for example --rounds 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/trees.sh"
bash "$root/scripts/deps.sh" bench
bash "$root/scripts/deps.sh" windows
bash "$root/scripts/build.sh" --preset bench --target bench_xwatch >/dev/null
bash "$root/scripts/build.sh" --preset windows --target galvorin --target bench_floor_layout_win32 \
    --target galvorin_harness_keeper -DGALVORIN_BUILD_BENCH=ON >/dev/null
exec python3 "$root/bench/windows.py" --windows-build "$root/$(tree_dir windows)" \
    --bench-build "$root/$(tree_dir bench)" "$@"
