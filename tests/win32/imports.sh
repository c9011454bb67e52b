#!/usr/bin/env bash
# imports.sh OBJDUMP PROGRAM SYSTEM32
# The program is a 64-bit Windows program (PE32+) with a window (the GUI
# subsystem) that runs from any folder: every DLL it imports is one of
# Windows' own, as Wine's system folder SYSTEM32 holds them, and none is a
# MinGW run-time (libstdc++, libgcc, winpthread, libssp) that would have to be
# shipped beside it.
set -uo pipefail
objdump=$1
program=$2
system32=$3
headers=$("$objdump" -p "$program") || { echo "FAIL: $objdump cannot read $program"; exit 1; }
status=0
grep -Eq '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$headers" || { echo "FAIL: not PE32+"; status=1; }
grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers" || { echo "FAIL: not a GUI program"; status=1; }
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[ -n "$dlls" ] || { echo "FAIL: no imports found"; exit 1; }
while IFS= read -r dll; do
    lower=${dll,,}
    if [[ $lower == lib*.dll ]] || [[ $lower == *mingw* ]] || [[ $lower == *pthread* ]]; then
        echo "FAIL: imports $dll, a run-time that Windows does not have"
        status=1
    elif [ ! -e "$system32/$lower" ]; then
        echo "FAIL: imports $dll, which is not in Windows' system folder"
        status=1
    else
        echo "ok: $dll"
    fi
done <<<"$dlls"
exit "$status"
