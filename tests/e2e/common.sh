# Shared by the end-to-end tests, sourced after `set -uo pipefail`: a scratch
# directory and the processes started into `pids`, both gone at the end;
# failure reports that carry the logs; a desktop session of the test's own
# (start_session) and a private virtual X display (start_xvfb).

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

# Starts Xvfb on a display it picks itself and points DISPLAY at it.
start_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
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
    setsid dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/../session-bus.conf" --nofork --nopidfile --print-address=4 \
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
