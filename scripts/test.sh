#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless:
# first in the plain tree, then again in a tree built with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails a
# test and the fuzz targets get a short run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

bash "$here/scripts/build.sh"
(cd "$here/${GALVORIN_BUILD_DIR:-build}" && ctest --output-on-failure --timeout 600 -j "$jobs")

san_dir=${GALVORIN_SANITIZE_BUILD_DIR:-build-asan}
GALVORIN_BUILD_DIR=$san_dir bash "$here/scripts/build.sh" \
    -DGALVORIN_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++-14
(cd "$here/$san_dir" && ctest --output-on-failure --timeout 600 -j "$jobs")
