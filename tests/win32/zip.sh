#!/usr/bin/env bash
# zip.sh ZIP VERSION
# The portable zip: one folder, galvorin-VERSION-win64, holding the program
# and its licence and nothing else (list.ini is made where it is started).
set -euo pipefail
zip=$1
version=$2
top=galvorin-$version-win64
want=$(printf '%s\n' "$top/galvorin.exe" "$top/license.txt")
got=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
if [ "$got" != "$want" ]; then
    echo "FAIL: $zip holds"
    echo "$got"
    echo "instead of"
    echo "$want"
    exit 1
fi
echo "ok: $zip holds $(echo $got)"
