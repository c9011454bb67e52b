#!/usr/bin/env bash
# installer.sh HARNESS INSTALLER
# The installer under Wine, silently (/S) as a deployment runs it: it puts
# galvorin.exe, its licence and an uninstaller in Program Files, a Start-menu
# entry for the program and an entry in Apps & features; the uninstaller,
# also silent, takes all of them away again.
set -euo pipefail
harness=$1
installer=$2
if [ ! -f "$harness/env" ]; then
    echo "installer: no Wine harness is running in $harness" >&2
    exit 1
fi
. "$harness/env"
# The link made in the Start menu stays in the prefix: no menu entries of
# the build machine's own.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
drive=$WINEPREFIX/drive_c
dir="$drive/Program Files/Galvorin"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Galvorin'
status=0
fail() { echo "FAIL: $*"; status=1; }

links() { find "$drive" -name Galvorin.lnk -path '*Start Menu/Programs/*' 2>/dev/null; }
registered() { wine reg query "$key" >/dev/null 2>&1; }

wine "$installer" /S
for f in galvorin.exe license.txt Uninstall.exe; do
    [ -s "$dir/$f" ] || fail "$f is not installed in $dir"
done
link=$(links | head -n 1)
if [ -z "$link" ]; then
    fail "no Start-menu entry Galvorin.lnk"
elif ! LC_ALL=C grep -aq 'Galvorin\\galvorin.exe' "$link"; then
    fail "the Start-menu entry $link does not start Program Files\\Galvorin\\galvorin.exe"
fi
registered || fail "no entry in Apps & features ($key)"
[ "$status" -eq 0 ] && echo "ok: installed: ${dir#"$drive/"}, ${link#"$drive/"}, $key"

# The uninstaller copies itself away and runs from there, so it returns at
# once: what it removes is waited for, as long as a busy machine may need.
wine "$dir/Uninstall.exe" /S
for _ in $(seq 1 240); do
    if [ ! -e "$dir" ] && [ -z "$(links)" ] && ! registered; then
        break
    fi
    sleep 0.5
done
[ ! -e "$dir" ] || fail "$dir is left after uninstalling: $(ls -A "$dir" | tr '\n' ' ')"
[ -z "$(links)" ] || fail "the Start-menu entry is left after uninstalling: $(links)"
! registered || fail "$key is left after uninstalling"
[ "$status" -eq 0 ] && echo "ok: uninstalled, nothing left"
exit "$status"
