#!/usr/bin/env bash
# The real program on a virtual X display: a clip chosen earlier (kept in the
# start-up directory's list.ini), one real minute counted, the clip playing
# inside the window over and over, and the S key stopping it.
#
# usage: alarm.sh PATH-TO-GALVORIN
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"
require Xvfb xdotool gst-launch-1.0 python3

# One second of red, then one of blue: which one shows tells how far the
# clip has played, so a second round is plain to see.
video_clip "$work/alarm.webm" 30 red blue

start_session
start_xvfb

launch start "$work/alarm.webm"
colour_of "$window"
[ "$red" -eq 0 ] && [ "$blue" -eq 0 ] || fail "a picture before the alarm ($red red, $blue blue)"

# The box holds "1": Start, then one real minute.
click_start
started=$(date +%s)

wait_for "$window" 100 red || fail "no clip in the window within 100 s of Start ($red red, $blue blue)"
elapsed=$(($(date +%s) - started))
[ "$elapsed" -ge 58 ] || fail "the alarm came after $elapsed s, not a minute"
echo "alarm after $elapsed s: the clip shows in the window"

# Red, blue, and red again: the clip started over after it ended.
wait_for "$window" 5 blue || fail "the clip did not play on to its second half"
wait_for "$window" 5 red || fail "the clip did not start again after its end"
wait_for "$window" 5 blue || fail "the second round did not play on"
echo "the clip plays again after it ends"

# S stops it, wherever the keyboard is in the window.
xdotool windowfocus --sync "$window"
xdotool key s
wait_for "$window" 5 none || fail "the picture is still there after S ($red red, $blue blue)"
sleep 3
colour_of "$window"
[ "$red" -eq 0 ] && [ "$blue" -eq 0 ] || fail "the clip came back after S"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "S stopped the alarm"

close_window "$window" "$app_pid"
echo "PASS"
