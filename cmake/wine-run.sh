#!/usr/bin/env bash
# The Windows tree's test emulator: runs a cross-built program under Wine in
# the harness the tests started (tests/win32/harness.sh), with its prefix,
# display, sound server and session, and returns the program's status.
# GALVORIN_WINE_HARNESS names the harness folder; without it, the one of the
# build tree the program lies in.
set -euo pipefail
harness=${GALVORIN_WINE_HARNESS:-}
if [ -z "$harness" ]; then
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    harness=$dir/wine
fi
if [ ! -f "$harness/env" ]; then
    echo "wine-run: no Wine harness is running in $harness (ctest starts one; by hand:" \
        "bash tests/win32/harness.sh start $harness)" >&2
    exit 125
fi
. "$harness/env"
exec wine "$@"
