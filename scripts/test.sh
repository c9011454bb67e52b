#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# first in the plain tree, then again in a tree built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails a
# test and the fuzz targets get a short run, then the Windows program's
# suite, cross-built with MinGW-w64 and run under Wine (the presets
# "default", "sanitize" and "windows" of CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh
bash scripts/deps.sh test
bash scripts/deps.sh windows
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

bash scripts/build.sh
tree_test default -j "$jobs"

bash scripts/build.sh --preset sanitize
tree_test sanitize -j "$jobs"

bash scripts/build.sh --preset windows
tree_test windows -j "$jobs"
