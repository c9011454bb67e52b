#!/usr/bin/env bash
# boundary.sh SOURCE_DIR BUILD_DIR [PROBE_TARGET...]
# In the Windows tree too, the program's unit (timer/) and its entry (app/)
# know only the layer's public headers: each probe target, compiled with the
# include path and flags of one of them, must fail for want of the Win32
# layer's private header it includes; and every file there includes only
# our own headers (vcl/, timer/, app/) and the C++ library's (no ".h"), never
# a header of Windows or of the layer's own.
set -uo pipefail
src=$1
build=$2
shift 2
status=0
. "$(dirname "$0")/../layer/probes.sh"
check_probes "$build" 'private/[A-Za-z0-9_]+\.h' "the Win32 layer's private headers are" "$@"
included=$(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$src/timer" "$src/app" |
    grep -vE '#[[:space:]]*include[[:space:]]*("(vcl|timer|app)/[A-Za-z0-9_/]+\.h"|<[a-z_]+>)')
if [ -n "$included" ]; then
    echo "FAIL: a header other than ours and the C++ library's included:"
    echo "$included"
    status=1
else
    echo "ok: timer/ and app/ include only our headers and the C++ library's"
fi
exit "$status"
