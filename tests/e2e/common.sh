# Shared by the end-to-end tests, sourced after `set -uo pipefail`: a scratch
# directory and the processes started into `pids`, both gone at the end;
# failure reports that carry the logs; a desktop session of the test's own
# (start_session) and a private virtual X display (start_xvfb); the clips
# (video_clip), the program started with its window found (launch), the
# pictures read from its window and the window closed.

# Skips (status 77, which CTest reports as skipped) unless every tool is here.
require() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/deps.sh test installs it)"
            exit 77
        fi
    done
}

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/galvorin-e2e-XXXXXX)
pids=()

# Newest first: the program goes before the display it is on. An entry
# "-N" is the process group N: all of it goes, and is waited for.
cleanup() {
    local i p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p=${pids[i]}
        if [ "${p#-}" != "$p" ]; then
            kill -TERM -- "$p" 2>/dev/null || continue
            for _ in $(seq 50); do
                kill -0 -- "$p" 2>/dev/null || break
                sleep 0.1
            done
            kill -KILL -- "$p" 2>/dev/null || true
            wait "${p#-}" 2>/dev/null || true
        elif kill -0 "$p" 2>/dev/null; then
            kill "$p" 2>/dev/null || true
            wait "$p" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Polls COMMAND every 0.1 s for up to SECONDS; true once it succeeds.
wait_until() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 10; i++)); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts Xvfb on a display it picks itself, its screen WIDTHxHEIGHT (1024x768
# unless given), and points DISPLAY at it.
start_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    exec 3>&-
    wait_until 10 test -s "$work/display" || fail "Xvfb did not report a display"
    export DISPLAY=":$(head -n1 "$work/display")"
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}

# Fails unless the child process PID ends, with status 0, within SECONDS.
expect_clean_exit() {
    local pid=$1 seconds=$2 i status
    for ((i = 0; i < seconds * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" && status=0 || status=$?
            [ "$status" -eq 0 ] || fail "the program ended with status $status"
            return 0
        fi
        sleep 0.1
    done
    fail "the program did not end within $seconds s of closing its window"
}

# What a desktop session gives the program, and nothing of the machine's:
# HOME, XDG_RUNTIME_DIR and the XDG folders in the scratch directory, and a
# session bus of its own. Without one, libdbus would autolaunch a bus on the
# X display that outlives the test; whatever the bus starts (the
# accessibility bus, say) is in its process group and ends with it. No sound
# server is found but one the test starts itself: no PULSE_SERVER, and
# libpulse autospawns none. Call it before starting the program.
start_session() {
    require dbus-daemon
    export HOME=$work/home
    export XDG_RUNTIME_DIR=$work/run
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/pulse" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_CLIENTCONFIG PULSE_COOKIE
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER
    printf 'autospawn = no\n' >"$XDG_CONFIG_HOME/pulse/client.conf"
    exec 4>"$work/bus"
    # setsid: the daemon leads a process group that holds what it starts.
    setsid dbus-daemon --config-file="$e2e_dir/../session-bus.conf" --nofork --nopidfile --print-address=4 \
        --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$work/dbus.log" 2>&1 &
    local bus=$!
    exec 4>&-
    pids+=("-$bus")
    wait_until 10 test -s "$work/bus" || fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
    # No system bus either: nothing the program asks reaches the machine's
    # own login manager.
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus
}

# Runs gst-launch-1.0 with the pipeline given, which makes a clip.
make_clip() {
    gst-launch-1.0 -q "$@" >>"$work/gst.log" 2>&1 || fail "could not make a clip"
}

# The source of COUNT frames of the test pattern PATTERN, 160x120 at 30 a second.
frames() {
    echo "videotestsrc pattern=$1 num-buffers=$2 ! video/x-raw,width=160,height=120,framerate=30/1"
}

# video_clip FILE COUNT PATTERN...: a VP8 WebM of COUNT frames of each
# pattern in turn (red, then blue: how far it has played is plain to see).
video_clip() {
    local file=$1 count=$2 pattern parts=()
    shift 2
    if [ $# -eq 1 ]; then
        make_clip $(frames "$1" "$count") ! vp8enc deadline=1 ! webmmux ! filesink location="$file"
        return
    fi
    for pattern; do
        parts+=($(frames "$pattern" "$count") ! c.)
    done
    make_clip concat name=c ! vp8enc deadline=1 ! webmmux ! filesink location="$file" "${parts[@]}"
}

# The helpers of x11.py (ink, colour, close) on $DISPLAY.
x11() {
    python3 "$e2e_dir/x11.py" "$@"
}

# launch NAME LINE [VAR=value...] [-- ARG...]: starts the program, with that
# environment and those arguments, in a session of its own (setsid) and in
# the start-up directory $work/NAME, whose list.ini holds the line LINE; its
# output goes to $work/NAME.log. Waits for its main window, and sets NAME_pid
# and NAME_window, app_pid and window alike, and the window's geometry
# (X, Y, WIDTH, HEIGHT).
launch() {
    local name=$1 line=$2 pid found
    shift 2
    local env=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        env+=("$1")
        shift
    done
    if [ $# -gt 0 ]; then
        shift
    fi
    mkdir -p "$work/$name"
    printf '%s\r\n' "$line" >"$work/$name/list.ini"
    (cd "$work/$name" && exec env "${env[@]}" setsid "$program" "$@") >"$work/$name.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    # The group leader Qt makes carries the program's name too; only the
    # main window is ever mapped.
    found=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Galvorin$' | head -n1) || true
    [ -n "$found" ] || fail "$name: the main window did not appear"
    eval "$(xdotool getwindowgeometry --shell "$found")"
    app_pid=$pid window=$found
    printf -v "${name}_pid" %s "$pid"
    printf -v "${name}_window" %s "$found"
}

# Clicks "Start" (and "Stop"), at (8,336) 75x25, of the window at X, Y. No
# --sync: it would wait for ever when the pointer is already there.
click_start() {
    xdotool mousemove $((X + 8 + 37)) $((Y + 336 + 12)) click 1
}

# The picture goes above the buttons; this band keeps clear of the drawn text.
video_area=(0 100 415 200)

# Sets red and blue: how many strongly red and blue pixels window $1 shows
# in the video area.
colour_of() {
    read -r red blue <<<"$(x11 colour "$1" "${video_area[@]}")" || fail "cannot read the window"
}

# wait_for WINDOW SECONDS red|blue|none: waits until the window mostly
# shows that colour (none: no picture at all).
wait_for() {
    local window=$1 deadline=$(($(date +%s) + $2))
    while [ "$(date +%s)" -le "$deadline" ]; do
        colour_of "$window"
        if [ "$3" = red ] && [ "$red" -gt 5000 ]; then return 0; fi
        if [ "$3" = blue ] && [ "$blue" -gt 5000 ]; then return 0; fi
        if [ "$3" = none ] && [ "$red" -eq 0 ] && [ "$blue" -eq 0 ]; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Closes window $1 as a window manager's close box does, and fails unless
# the program $2 then ends, with status 0, within 10 s.
close_window() {
    x11 close "$1" >/dev/null || fail "cannot ask the window to close"
    expect_clean_exit "$2" 10
}
