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
gst-launch-1.0 -q concat name=c ! vp8enc deadline=1 ! webmmux ! filesink location="$work/alarm.webm" \
    videotestsrc pattern=red num-buffers=30 ! video/x-raw,width=160,height=120,framerate=30/1 ! c. \
    videotestsrc pattern=blue num-buffers=30 ! video/x-raw,width=160,height=120,framerate=30/1 ! c. \
    >"$work/gst.log" 2>&1 || fail "could not make the clip"

start_session
start_xvfb

mkdir "$work/start"
printf '%s\r\n' "$work/alarm.webm" >"$work/start/list.ini"
(cd "$work/start" && exec "$program") >"$work/galvorin.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Galvorin$' | head -n1)
[ -n "$window" ] || fail "the main window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"

# The picture goes above the buttons; this band keeps clear of the drawn text.
video_area=(0 100 415 200)
read_colour() { read -r red blue <<<"$("$python3" "$here/x11.py" colour "$window" "${video_area[@]}")"; }
python3=$(command -v python3)
read_colour || fail "cannot read the window"
[ "$red" -eq 0 ] && [ "$blue" -eq 0 ] || fail "a picture before the alarm ($red red, $blue blue)"

# The box holds "1": Start, then one real minute.
xdotool mousemove $((X + 8 + 37)) $((Y + 336 + 12)) click 1
started=$(date +%s)

# Waits up to $1 seconds until the picture is mostly $2 (red or blue).
wait_for() {
    local deadline=$(($(date +%s) + $1))
    while [ "$(date +%s)" -le "$deadline" ]; do
        read_colour || fail "cannot read the window"
        if [ "$2" = red ] && [ "$red" -gt 5000 ]; then return 0; fi
        if [ "$2" = blue ] && [ "$blue" -gt 5000 ]; then return 0; fi
        if [ "$2" = none ] && [ "$red" -eq 0 ] && [ "$blue" -eq 0 ]; then return 0; fi
        sleep 0.1
    done
    return 1
}

wait_for 100 red || fail "no clip in the window within 100 s of Start ($red red, $blue blue)"
elapsed=$(($(date +%s) - started))
[ "$elapsed" -ge 58 ] || fail "the alarm came after $elapsed s, not a minute"
echo "alarm after $elapsed s: the clip shows in the window"

# Red, blue, and red again: the clip started over after it ended.
wait_for 5 blue || fail "the clip did not play on to its second half"
wait_for 5 red || fail "the clip did not start again after its end"
wait_for 5 blue || fail "the second round did not play on"
echo "the clip plays again after it ends"

# S stops it, wherever the keyboard is in the window.
xdotool windowfocus --sync "$window"
xdotool key s
wait_for 5 none || fail "the picture is still there after S ($red red, $blue blue)"
sleep 3
read_colour
[ "$red" -eq 0 ] && [ "$blue" -eq 0 ] || fail "the clip came back after S"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "S stopped the alarm"

"$python3" "$here/x11.py" close "$window" || fail "cannot ask the window to close"
expect_clean_exit "$app_pid" 10
echo "PASS"
