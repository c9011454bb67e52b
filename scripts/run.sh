#!/usr/bin/env bash
# Installs what is missing, builds, and starts the timer in the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" run
bash "$here/scripts/build.sh"
exec "$here/${GALVORIN_BUILD_DIR:-build}/app/galvorin"
