#!/usr/bin/env bash
# Installs what is missing, builds the program (only that), and starts the
# timer in the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh" run
bash "$here/scripts/build.sh" --target galvorin
. "$here/scripts/trees.sh"
exec "$here/$(tree_dir default)/app/galvorin"
