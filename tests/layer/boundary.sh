#!/usr/bin/env bash
# boundary.sh SOURCE_DIR BUILD_DIR PROBE_TARGET...
# The program's unit (timer/) and its entry (app/) know only the layer's
# public headers: each probe target, compiled with the include path and
# flags of one of them, must fail for want of the header it includes; and
# no file there includes a Qt header or one of the layer's own.
set -uo pipefail
src=$1
build=$2
shift 2
status=0
for probe in "$@"; do
    out=$(cmake --build "$build" --target "$probe" 2>&1)
    built=$?
    if [ "$built" -eq 0 ]; then
        echo "FAIL: $probe builds: its header is within reach"
        status=1
    elif grep -Eq "(qglobal|formwindow)\.h'?:? (No such file or directory|file not found)" <<<"$out"; then
        echo "ok: $probe finds no header to include"
    else
        echo "FAIL: $probe failed for another reason:"
        echo "$out"
        status=1
    fi
done
included=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt[A-Za-z]*/|Q[A-Za-z0-9]*[>"]|q[a-z0-9_]*\.h>|private/|vcl/src/)' \
    "$src/timer" "$src/app")
if [ -n "$included" ]; then
    echo "FAIL: Qt or the layer's own headers included:"
    echo "$included"
    status=1
else
    echo "ok: timer/ and app/ include no Qt header and none of the layer's own"
fi
exit "$status"
