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

. "$here/common.sh"
require Xvfb xdotool xprop python3
start_session
start_xvfb
echo "display $DISPLAY"

# A start-up directory with a clip list, so that "Start" is enabled. The
# alarm is never reached here.
mkdir "$work/start"
# Libraries are never looked up in the start-up directory: were they, these
# would stop the program from starting.
for lib in libc.so.6 libQt6Core.so.6 libQt6Widgets.so.6; do
    echo 'not a library' >"$work/start/$lib"
done
# The program takes no command line, not even Qt's own options: were these
# honoured, no window would map on this display, and the layout would be
# mirrored.
launch start alarm.wav -- -platform offscreen -reverse --help list.ini
title=$(xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([A-Z_0-9]*) = "\(.*\)"$/\1/p')
[ "$title" = "Galvorin" ] || fail "caption is '$title', not 'Galvorin'"
echo "window $window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" = 415 ] && [ "$HEIGHT" = 407 ] || fail "client area is ${WIDTH}x$HEIGHT, not 415x407"

# Where "N Minutes Remaining" goes: x 32, y 50, Arial 27 px.
text_area=(32 50 330 30)
ink() { x11 ink "$window" "${text_area[@]}"; }
read -r count right <<<"$(ink)" || fail "cannot read the window"
[ "$count" -eq 0 ] || fail "text drawn before Start ($count dark pixels)"

# With no window manager, clicks are placed by the window's geometry: the
# box at (32,16) 41x22.
click_box() { xdotool mousemove $((X + 32 + 20)) $((Y + 16 + 11)) click 1; }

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
close_window "$window" "$app_pid"
echo "closed, status 0"
