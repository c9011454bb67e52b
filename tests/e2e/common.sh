# Shared by the end-to-end tests, sourced after `set -uo pipefail`: a scratch
# directory and the processes started into `pids`, both gone at the end;
# failure reports that carry the logs; a private virtual X display.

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

# Newest first: the program goes before the display it is on.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        if kill -0 "${pids[i]}" 2>/dev/null; then
            kill "${pids[i]}" 2>/dev/null
            wait "${pids[i]}" 2>/dev/null || true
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
