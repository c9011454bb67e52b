#!/usr/bin/env bash
# Configures and builds one tree of CMakePresets.json: "default" (build/)
# unless told. A new tree is configured first; an existing one again whenever
# options are given, so they always take effect. Without --target it builds
# everything the tree holds.
# usage: build.sh [--preset NAME] [--target TARGET]... [CMAKE-OPTION...]
#   bash scripts/build.sh -DGALVORIN_BUILD_BENCH=ON
#   bash scripts/build.sh --preset sanitize --target fuzz_strtoint
# Jobs: CMAKE_BUILD_PARALLEL_LEVEL, or one per core.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh
preset=default
targets=()
usage() {
    echo "usage: $0 [--preset NAME] [--target TARGET]... [CMAKE-OPTION...]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
    --preset) [ $# -ge 2 ] || usage; preset=$2; shift 2 ;;
    --target) [ $# -ge 2 ] || usage; targets+=(--target "$2"); shift 2 ;;
    *) break ;;
    esac
done
if [ $# -gt 0 ] || [ ! -f "$(tree_dir "$preset")/CMakeCache.txt" ]; then
    tree_configure "$preset" "$@"
fi
tree_build "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
