#!/usr/bin/env bash
# The real program on a virtual X display, driven by real input events: the
# window maps with its caption (whatever the command line says), typing a
# number and clicking "Start" draws the remaining time, and closing the window
# ends the process with status 0.
#
# usage: countdown.sh PATH-TO-GALVORIN
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb xdotool xprop python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh test installs it)"
        exit 77
    fi
done
python=$(command -v python3)

work=$(mktemp -d /tmp/galvorin-e2e-XXXXXX)
xvfb_pid=
app_pid=

cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Xvfb picks a free display and tells us its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report a display"
export DISPLAY=":$(head -n1 "$work/display")"
echo "display $DISPLAY"

# A start-up directory with a clip list, so that "Start" is enabled. The
# alarm is never reached here.
mkdir "$work/start"
printf 'alarm.wav\r\n' >"$work/start/list.ini"
# Libraries are never looked up in the start-up directory: were they, these
# would stop the program from starting.
for lib in libc.so.6 libQt6Core.so.6 libQt6Widgets.so.6; do
    echo 'not a library' >"$work/start/$lib"
done
unset QT_QPA_PLATFORM
# The program takes no command line, not even Qt's own options: were these
# honoured, no window would map on this display, and the layout would be
# mirrored.
(cd "$work/start" && exec "$program" -platform offscreen -reverse --help list.ini) >"$work/galvorin.log" 2>&1 &
app_pid=$!

# The group leader Qt makes carries the program's name too; only the main
# window is ever mapped.
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Galvorin$' | head -n1)
[ -n "$window" ] || fail "the main window did not appear"
title=$(xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p')
[ "$title" = "Galvorin" ] || fail "caption is '$title', not 'Galvorin'"
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" = 415 ] && [ "$HEIGHT" = 407 ] || fail "client area is ${WIDTH}x$HEIGHT, not 415x407"

# Where "N Minutes Remaining" goes: x 32, y 50, Arial 27 px.
text_area=(32 50 330 30)
ink() { "$python" "$here/x11.py" ink "$window" "${text_area[@]}"; }
read -r count right <<<"$(ink)" || fail "cannot read the window"
[ "$count" -eq 0 ] || fail "text drawn before Start ($count dark pixels)"

# With no window manager, clicks are placed by the window's geometry (no
# --sync: it would wait for ever when the pointer is already there): the
# box at (32,16) 41x22, "Start" (and "Stop") at (8,336) 75x25.
click_box() { xdotool mousemove $((X + 32 + 20)) $((Y + 16 + 11)) click 1; }
click_start() { xdotool mousemove $((X + 8 + 37)) $((Y + 336 + 12)) click 1; }

# Waits until the text's right edge passes $1; sets count and right.
wait_text() {
    for _ in $(seq 50); do
        read -r count right <<<"$(ink)" || fail "cannot read the window"
        [ "$count" -gt 100 ] && [ "$right" -gt "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The stored "1" first, for the width of "1 Minutes Remaining".
click_start
wait_text 100 || fail "no remaining time drawn after Start ($count dark pixels)"
right1=$right
echo "1 minute: drawn up to x $right1 ($count dark pixels)"
click_start # Stop; the text stays until the next Start
sleep 0.3

# Typed into the box: "12 Minutes Remaining" is a digit wider.
click_box
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 50 "12"
click_start
wait_text $((right1 + 8)) || fail "typed 12, but the text still ends at x $right (was $right1)"
echo "12 minutes: drawn up to x $right ($count dark pixels)"

# The close box of a window manager: WM_DELETE_WINDOW.
"$python" "$here/x11.py" close "$window" || fail "cannot ask the window to close"
status=
for _ in $(seq 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || fail "the program did not end within 10 s of closing its window"
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "closed, status 0"
