#!/usr/bin/env bash
# The installed program rings: installed into a scratch prefix ("tree") or
# unpacked from the Debian package ("deb"), started on a virtual X display
# with a clip chosen earlier, one real minute counted, and the clip shows in
# its window, played by the media module of that installation. Before the
# alarm neither the module nor the framework is mapped.
# Usage: installed_alarm.sh BUILD_DIR tree|deb
set -uo pipefail
build=$1 kind=$2
e2e=$(cd "$(dirname "$0")/../e2e" && pwd)

. "$e2e/common.sh"
require Xvfb xdotool gst-launch-1.0 python3

case $kind in
tree)
    prefix="$work/prefix with space"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cannot install"
    ;;
deb)
    require cpack dpkg-deb
    (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || fail "cannot build the package"
    deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n1)
    [ -n "$deb" ] || fail "no package built"
    dpkg-deb -x "$deb" "$work/root" || fail "cannot unpack $deb"
    prefix=$work/root/usr
    ;;
*) fail "unknown kind $kind" ;;
esac
program=$prefix/bin/galvorin
module=$(find "$prefix" -name 'media.so')
[ -n "$module" ] || fail "no media module installed"

gst-launch-1.0 -q videotestsrc pattern=red num-buffers=60 ! video/x-raw,width=160,height=120,framerate=30/1 \
    ! vp8enc deadline=1 ! webmmux ! filesink location="$work/alarm.webm" >"$work/gst.log" 2>&1 ||
    fail "could not make the clip"

start_session
start_xvfb

mkdir "$work/start"
printf '%s\r\n' "$work/alarm.webm" >"$work/start/list.ini"
(cd "$work/start" && exec "$program") >"$work/galvorin.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Galvorin$' | head -n1)
[ -n "$window" ] || fail "the installed program's window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"

# What the process has mapped from files.
mapped() { awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' "/proc/$app_pid/maps" | sort -u; }
if mapped | grep -E 'libgst|/media\.so$'; then
    fail "media libraries mapped before the alarm"
fi

python3=$(command -v python3)
# Whether the window shows the clip's red above the buttons.
red_shows() { [ "$("$python3" "$e2e/x11.py" colour "$window" 0 100 415 200 | cut -d' ' -f1)" -gt 5000 ]; }

# The box holds "1": Start, then one real minute.
xdotool mousemove $((X + 8 + 37)) $((Y + 336 + 12)) click 1
wait_until 100 red_shows || fail "no clip in the window within 100 s of Start"
echo "the installed program's alarm shows its clip"

# All of the list is read: grep -q would end the pipe early, and pipefail
# would count the writer's SIGPIPE as no match.
mapped | grep -xF "$module" >/dev/null || fail "the module of the installed tree is not the one mapped"
if mapped | grep -F '/media.so' | grep -vxF "$module"; then
    fail "another media module is mapped"
fi
echo "played by $module"

"$python3" "$e2e/x11.py" close "$window" >/dev/null || fail "cannot ask the window to close"
expect_clean_exit "$app_pid" 30
echo PASS
