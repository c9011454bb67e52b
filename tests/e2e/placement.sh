#!/usr/bin/env bash
# Where the real program's window opens on a small screen at a high scale,
# under a real window manager: at its stored place when it fits, otherwise
# moved (never resized) so that it lies on the screen, its title bar and its
# buttons within reach. Each case has a virtual X display of its own size.
#
# usage: placement.sh PATH-TO-GALVORIN
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"
require Xvfb openbox xdotool xprop xwininfo dbus-daemon

start_session
unset QT_SCALE_FACTOR

# Stops the processes of one case (program, window manager, display), newest first.
end_case() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 1; i--)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    pids=("${pids[0]}")
}

# open_on SCREEN-WIDTH SCREEN-HEIGHT SCALE: starts the program there and
# sets the window's client rectangle (X Y WIDTH HEIGHT) and frame
# extents (LEFT RIGHT TOP BOTTOM) in physical pixels.
open_on() {
    local sw=$1 sh=$2 scale=$3
    start_xvfb "${sw}x$sh"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "no window manager"
    launch start alarm.wav QT_SCALE_FACTOR="$scale"
    # The manager has framed it once it tells the frame's size.
    wait_until 10 sh -c "xprop -id $window _NET_FRAME_EXTENTS | grep -q ' = '" || fail "the window was not framed"
    local extents
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.* = //; s/,//g')
    read -r LEFT RIGHT TOP BOTTOM <<<"$extents"
    # xwininfo, not xdotool, for a window the manager has reparented: its
    # absolute place.
    local info
    info=$(xwininfo -id "$window")
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
    echo "${sw}x$sh at scale $scale: client ${WIDTH}x$HEIGHT at $X,$Y, frame $LEFT $RIGHT $TOP $BOTTOM"
}

# Within a physical pixel: a half pixel may round either way.
near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }

# Whole and where it was put: nothing needed moving.
open_on 1024 768 1
[ "$WIDTH" = 415 ] && [ "$HEIGHT" = 407 ] || fail "client area is ${WIDTH}x$HEIGHT, not 415x407"
[ $((X - LEFT)) = 192 ] && [ $((Y - TOP)) = 107 ] || fail "opened at $((X - LEFT)),$((Y - TOP)), not at 192,107"
end_case

# A laptop at 150 %: moved up until the whole frame is on the screen.
open_on 1366 768 1.5
near "$WIDTH" 623 && near "$HEIGHT" 611 || fail "resized to ${WIDTH}x$HEIGHT at 1.5"
near $((X - LEFT)) 288 || fail "moved sideways to $((X - LEFT)) at 1.5"
[ $((Y - TOP)) -ge 0 ] && [ $((Y + HEIGHT + BOTTOM)) -le 768 ] || fail "the frame is off the screen at 1.5"
end_case

# Taller than the screen at 2: the title bar and the buttons on the screen.
open_on 1024 768 2
[ "$WIDTH" = 830 ] && [ "$HEIGHT" = 814 ] || fail "resized to ${WIDTH}x$HEIGHT at 2"
[ $((X - LEFT)) -ge 0 ] && [ $((X + WIDTH + RIGHT)) -le 1024 ] || fail "the frame is off the screen's sides at 2"
[ $((Y - TOP)) -ge 0 ] || fail "the title bar is off the screen at 2"
# The buttons' row ends 361 logical pixels down the client area.
[ $((Y + 361 * 2)) -le 768 ] || fail "the buttons are below the screen's edge at 2 (client at $Y)"
end_case

echo "PASS"
