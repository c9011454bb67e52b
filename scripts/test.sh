#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# first in the plain tree, then again in a tree built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails a
# test and the fuzz targets get a short run (the presets "default" and
# "sanitize" of CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh
bash scripts/deps.sh test
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

bash scripts/build.sh
tree_test default -j "$jobs"

bash scripts/build.sh --preset sanitize
tree_test sanitize -j "$jobs"
