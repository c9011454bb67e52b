#!/usr/bin/env bash
# resources.sh PROGRAM VERSION
# galvorin.exe carries what Explorer, the taskbar and the installer show of
# it: its icon (every size of the launcher's artwork), its version, and the
# manifest that asks for common controls 6 and per-monitor DPI awareness.
set -euo pipefail
exe=$1
version=$2
status=0
fail() { echo "FAIL: $*"; status=1; }
listing=$(wrestool -l "$exe")
grep -q -- '--type=14 --name=1 ' <<<"$listing" || fail "no icon group 1 (the program's icon)"
icons=$(grep -c -- '--type=3 ' <<<"$listing" || true)
[ "$icons" -eq 7 ] || fail "the icon has $icons sizes, not 7 (16 to 256)"
info=$(wrestool -x --raw --type=16 "$exe" | tr -d '\0')
for want in "ProductName" "Galvorin" "FileVersion" "$version" "OriginalFilename" "galvorin.exe"; do
    grep -aqF -- "$want" <<<"$info" || fail "the version resource lacks \"$want\""
done
manifest=$(wrestool -x --raw --type=24 --name=1 "$exe")
for want in 'Microsoft.Windows.Common-Controls' 'version="6.0.0.0"' 'PerMonitorV2'; do
    grep -qF -- "$want" <<<"$manifest" || fail "the manifest lacks $want"
done
[ "$status" -eq 0 ] && echo "ok: icon in $icons sizes, version $version, manifest"
exit "$status"
