#!/usr/bin/env bash
# The real program on a virtual X display, five copies side by side, each
# counting one real minute to its alarm and driven by real input events:
#   removed  its clip is removed while the alarm plays: it plays on, round
#            after round, until stopped;
#   normal   an ordinary alarm, with sound and no sound server, for comparison;
#   still    a still picture as the clip: it stays in the window, replayed
#            calmly (its CPU use is shown);
#   blank    line 1 of its list ends in a blank: that file plays, not the
#            one without the blank beside it;
#   sound    a clip with sound, against a private sound server.
# Stop, clicked with a real button event, clears each window (the time from
# the click is shown), and no copy prints anything on the terminal from its
# start to its end. Everything runs on a session bus of its own, with its own
# runtime directory and home.
#
# usage: heldclip.sh PATH-TO-GALVORIN
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"
require Xvfb xdotool gst-launch-1.0 python3 pulseaudio setsid

start_session
# No copy falls back to a sound server; "sound" is given its own below.
export PULSE_SERVER="unix:$work/no-server"

# One second of red, then one of blue: a new round is plain to see.
video_clip "$work/redblue.webm" 30 red blue
video_clip "$work/blue.webm" 30 blue
video_clip "$work/red.webm" 30 red
make_clip $(frames red 1) ! pngenc ! filesink location="$work/still.png"
make_clip webmmux name=m ! filesink location="$work/sound.webm" $(frames red 30) ! vp8enc deadline=1 ! m. \
    audiotestsrc num-buffers=43 ! audioconvert ! vorbisenc ! m.

# Room for five windows side by side.
start_xvfb 1400x960

# The sound server for "sound": a null sink on a private socket.
mkdir -m 700 "$work/pulse" "$work/pulse/home"
HOME="$work/pulse/home" XDG_RUNTIME_DIR="$work/pulse" PULSE_RUNTIME_PATH="$work/pulse" \
    pulseaudio --daemonize=false --system=false -n --file=/dev/null --exit-idle-time=-1 --disallow-exit \
    --use-pid-file=false --realtime=false --high-priority=false --log-target=stderr --log-level=error \
    "--load=module-null-sink sink_name=galvorin_null" \
    "--load=module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" >"$work/pulse.log" 2>&1 &
pids+=($!)
wait_until 15 test -S "$work/pulse/native" || fail "the sound server did not start"

# Starts copy $1 in a directory of its own whose list.ini holds the line $2,
# with the environment given after it, moves its window to ($3, $4) and
# clicks "Start" (the box holds "1"); sets $1_pid, $1_window and $1_started.
start_copy() {
    local name=$1 line=$2 x=$3 y=$4
    shift 4
    launch "$name" "$line" "$@"
    xdotool windowmove --sync "$window" "$x" "$y"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    click_start
    printf -v "${name}_started" %s "$(date +%s)"
}

mkdir "$work/removed" "$work/blank"
cp "$work/redblue.webm" "$work/removed/alarm.webm"
cp "$work/blue.webm" "$work/blank/alarm.webm "
cp "$work/red.webm" "$work/blank/alarm.webm"
start_copy removed "$work/removed/alarm.webm" 0 0
start_copy normal "$work/sound.webm" 460 0
start_copy still "$work/still.png" 920 0
start_copy blank "$work/blank/alarm.webm " 0 480
start_copy sound "$work/sound.webm" 460 480 PULSE_SERVER="unix:$work/pulse/native" PULSE_SINK=galvorin_null

# The clip removed as soon as its alarm shows; then a whole new round plays.
wait_for "$removed_window" 100 red || fail "removed: no clip within 100 s of Start"
rm "$work/removed/alarm.webm"
echo "removed: alarm after $(($(date +%s) - removed_started)) s, and the clip removed"
wait_for "$removed_window" 5 blue || fail "removed: the round playing at the removal did not go on"
wait_for "$removed_window" 5 red || fail "removed: no new round after the removal ($red red, $blue blue)"
wait_for "$removed_window" 5 blue || fail "removed: the new round did not play on"
wait_for "$removed_window" 5 red || fail "removed: no second round after the removal"
echo "removed: the clip plays on after its file was removed"

wait_for "$normal_window" 30 red || fail "normal: no clip"
wait_for "$sound_window" 30 red || fail "sound: no clip"

# The file whose name ends in the blank is blue; the one without it red.
wait_for "$blank_window" 30 blue || fail "blank: its clip did not show"
for _ in $(seq 20); do
    colour_of "$blank_window"
    [ "$red" -eq 0 ] || fail "blank: the file without the blank played ($red red)"
    sleep 0.1
done
echo "blank: line 1 played as it stands"

# The still picture stays, and costs little to keep there.
wait_for "$still_window" 30 red || fail "still: no picture"
ticks() { awk '{ print $14 + $15 }' "/proc/$still_pid/stat"; }
t0=$(ticks)
for _ in $(seq 50); do
    colour_of "$still_window"
    [ "$red" -gt 5000 ] || fail "still: the picture went ($red red)"
    sleep 0.1
done
t1=$(ticks)
hz=$(getconf CLK_TCK)
echo "still: the picture stays; the program used $(((t1 - t0) * 1000 / hz)) ms of CPU in the 5 s after it showed"

# Stop with a real click, timed to a cleared window; the clip stays away.
for name in removed normal still blank sound; do
    window_var=${name}_window
    ms=$(python3 "$here/stopwatch.py" "${!window_var}" 45 348 "${video_area[@]}") || fail "$name: cannot time Stop"
    [ "$ms" -ge 0 ] || fail "$name: the picture was still there 10 s after Stop"
    echo "$name: Stop cleared the window $ms ms after the click"
    # Generous, for loaded machines and the sanitizer tree: the figure is
    # shown above, and a Stop that hangs is what fails here.
    [ "$ms" -le 5000 ] || fail "$name: Stop took $ms ms to clear the window"
done
sleep 1.5
for name in removed normal still blank sound; do
    window_var=${name}_window
    colour_of "${!window_var}"
    [ "$red" -eq 0 ] && [ "$blue" -eq 0 ] || fail "$name: the clip came back after Stop"
done

# Closed, each ends cleanly, and none printed a line from start to end.
for name in removed normal still blank sound; do
    window_var=${name}_window pid_var=${name}_pid
    close_window "${!window_var}" "${!pid_var}"
    [ -s "$work/$name.log" ] && fail "$name: printed on the terminal"
done
echo "PASS"
