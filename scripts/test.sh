#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" test
bash "$here/scripts/build.sh"
cd "$here/${GALVORIN_BUILD_DIR:-build}"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --output-on-failure --timeout 600 -j "$jobs"
