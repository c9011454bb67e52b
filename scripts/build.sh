#!/usr/bin/env bash
# Configures (once) and builds out of tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${GALVORIN_BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build_dir" --parallel "$(nproc)"
