#!/usr/bin/env bash
# Installs what the Windows tree needs, cross-builds it (build-windows/) and
# packages it: build-windows/app/galvorin.exe, the installer
# galvorin-VERSION-win64.exe and the portable galvorin-VERSION-win64.zip in
# build-windows/. Extra arguments go to scripts/build.sh (CMake options).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/trees.sh
bash scripts/deps.sh windows
bash scripts/build.sh --preset windows --target package "$@"
ls "$(tree_dir windows)"/galvorin-*-win64.exe "$(tree_dir windows)"/galvorin-*-win64.zip
