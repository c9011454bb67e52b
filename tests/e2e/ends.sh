#!/usr/bin/env bash
# The real program on a virtual X display: closing the window ends the
# process with status 0 within a second and leaves nothing behind, while a
# countdown runs, while the alarm plays, and while the alarm still waits for
# its clip to open. Three programs run side by side: one is closed during its
# countdown; the other two count their real minute, one to a clip that plays,
# one to a named pipe whose writer never writes.
#
# usage: ends.sh PATH-TO-GALVORIN
set -uo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"
require Xvfb xdotool gst-launch-1.0 python3 setsid

video_clip "$work/alarm.webm" 60 red

start_session
start_xvfb

# The processes whose field $1 of /proc/PID/stat (after the name: 2 parent,
# 4 session) is $2, as "pid name".
processes_with() {
    awk -v field="$1" -v want="$2" '{
        pid = $1; name = $0; rest = $0
        sub(/^[^(]*\(/, "", name); sub(/\) [^)]*$/, "", name)
        sub(/^.*\) /, "", rest); split(rest, f, " ")
        if (f[field] == want) print pid, name
    }' /proc/[0-9]*/stat 2>/dev/null
}

# Starts the program with clip $2 (in a session of its own, so that whatever
# it leaves behind can be found) and clicks "Start" (the box holds the stored
# "1"); sets $1_pid, $1_window and $1_started.
start_counting() {
    launch "$1" "$2"
    click_start
    printf -v "${1}_started" %s "$(date +%s)"
}

# Closes window $2 of program $1 (named $3) and checks that it ends in time,
# with status 0, and that nothing of its session lives on.
close_and_check() {
    local pid=$1 window=$2 what=$3
    local threads children
    threads=$(ls /proc/"$pid"/task | wc -l)
    children=$(processes_with 2 "$pid" | tr '\n' ' ')
    echo "$what: $threads threads, child processes: ${children:-none}"
    local t0 t1 status
    # A watchdog, so that a hang fails instead of waiting for ever.
    (sleep 10; kill -9 "$pid" 2>/dev/null) &
    local watchdog=$!
    # Timed from the request reaching the display, not from starting the
    # helper that sends it (slow on a busy machine).
    t0=$(x11 close "$window") || fail "$what: cannot ask the window to close"
    wait "$pid"
    status=$?
    # Read without starting a process, which on a busy machine takes long.
    t1=${EPOCHREALTIME/./}
    t1=$((t1 / 1000))
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    echo "$what: ended $((t1 - t0)) ms after the close request, status $status"
    [ "$status" -eq 0 ] || fail "$what: the program ended with status $status"
    # Within a second, and a second more as the margin a machine with every
    # core busy needs (there a close during the alarm, 40 ms on a quiet one,
    # once took 1027 ms). Under the sanitizers the end also holds the leak
    # check, which scans the whole heap, so there it only catches a hang.
    local limit=$((1000 + 1000))
    [ -n "${GALVORIN_SANITIZED:-}" ] && limit=5000
    [ $((t1 - t0)) -le $limit ] || fail "$what: the program took $((t1 - t0)) ms to end"
    # A helper that ends on its own as its parent goes (the sanitizer tree's
    # symbolizer) is no leftover; one still there after 2 s is.
    local left
    for _ in $(seq 20); do
        left=$(processes_with 4 "$pid")
        [ -z "$left" ] && break
        sleep 0.1
    done
    [ -z "$left" ] || fail "$what: processes left behind: $left"
}

# Opens the pipe for writing as soon as a reader comes, then writes nothing.
mkfifo "$work/stalled.webm" || fail "cannot make a named pipe"
sleep 300 >"$work/stalled.webm" &
pids+=("$!")

# The two that count to the alarm: started first, then moved aside.
start_counting alarm "$work/alarm.webm"
xdotool windowmove "$alarm_window" 600 380
start_counting stalled "$work/stalled.webm"
xdotool windowmove "$stalled_window" 600 0

# The one closed during its countdown.
start_counting countdown "$work/alarm.webm"
for _ in $(seq 50); do
    read -r dark _ <<<"$(x11 ink "$countdown_window" 32 50 330 30)"
    [ "$dark" -gt 100 ] && break
    sleep 0.1
done
[ "$dark" -gt 100 ] || fail "countdown: no remaining time drawn after Start"
sleep 1
close_and_check "$countdown_pid" "$countdown_window" "closed during the countdown"

# The alarm: the clip in the window after one real minute.
wait_for "$alarm_window" $((alarm_started + 100 - $(date +%s))) red ||
    fail "alarm: no clip in the window within 100 s of Start"
echo "alarm after $(($(date +%s) - alarm_started)) s"

# The other alarm waits up to 10 s for its pipe; closed 3 s into that wait,
# before it gives up (no error box yet).
while [ "$(date +%s)" -lt $((stalled_started + 63)) ]; do sleep 0.2; done
shown=$(xdotool search --all --onlyvisible --pid "$stalled_pid" --name . | wc -l)
[ "$shown" -eq 1 ] || fail "stalled: $shown windows shown, not just the main window"
close_and_check "$stalled_pid" "$stalled_window" "closed while the alarm waits for its clip"

sleep 0.5 # the clip well into its round
close_and_check "$alarm_pid" "$alarm_window" "closed during the alarm"
echo "PASS"
