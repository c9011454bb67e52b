#!/usr/bin/env bash
# Runs one test program as a native Wayland client of a headless weston of
# its own: a private runtime directory, home and session bus, a socket
# nobody else uses, and nothing left running afterwards.
# Usage: run.sh PROGRAM [ARGUMENTS...]
# GALVORIN_WESTON_LOG=FILE keeps the compositor's log there;
# GALVORIN_WAYLAND_TIMEOUT (seconds, 540) bounds the program's run.
set -uo pipefail

if ! command -v weston >/dev/null || ! command -v dbus-run-session >/dev/null; then
    echo "SKIP: weston or dbus-run-session is not installed" >&2
    exit 77
fi
plugins=${GALVORIN_QT_PLUGINS:-$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null)}
if ! ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1; then
    echo "SKIP: Qt's Wayland platform (qt6-wayland) is not installed" >&2
    exit 77
fi

bus_conf=$(cd "$(dirname "$0")/.." && pwd)/session-bus.conf
work=$(mktemp -d "${TMPDIR:-/tmp}/galvorin-wayland.XXXXXX")
weston_pid=
cleanup() {
    if [ -n "$weston_pid" ]; then
        # weston leads its own process group, with the shell's helpers in it.
        kill -TERM -- "-$weston_pid" 2>/dev/null
        for _ in $(seq 100); do
            kill -0 -- "-$weston_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -KILL -- "-$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
    if [ -n "${GALVORIN_WESTON_LOG:-}" ]; then
        cp "$work/weston.log" "$GALVORIN_WESTON_LOG" 2>/dev/null
    fi
    # Whatever still carries this run's runtime directory was started by it.
    local left=()
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] && continue
        grep -qzx "XDG_RUNTIME_DIR=$work/run" "$environ" 2>/dev/null && left+=("$pid")
    done
    if [ ${#left[@]} -gt 0 ]; then
        echo "processes left behind:" >&2
        ps -o pid,args -p "$(IFS=,; echo "${left[*]}")" >&2
        kill -KILL "${left[@]}" 2>/dev/null
        rm -rf "$work"
        exit 1
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

export HOME=$work/home XDG_RUNTIME_DIR=$work/run
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_SOCKET PULSE_SERVER DBUS_SESSION_BUS_ADDRESS

# No on-screen keyboard: it would start with every run and do nothing.
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
locking=false
[input-method]
path=
INI

socket=wayland-galvorin
# --debug lets weston-screenshooter take pictures.
setsid weston --backend=headless-backend.so --use-pixman --socket="$socket" --debug \
    --config="$work/weston.ini" --width=1024 --height=768 >"$work/weston.log" 2>&1 &
weston_pid=$!

for _ in $(seq 400); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    if ! kill -0 "$weston_pid" 2>/dev/null; then
        cat "$work/weston.log" >&2
        echo "weston did not start" >&2
        exit 1
    fi
    sleep 0.05
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
    cat "$work/weston.log" >&2
    echo "weston made no socket within 20 s" >&2
    exit 1
fi

export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
# A headless weston has no seat, yet offers text input; Qt 6.4's Wayland
# text input then dereferences the missing seat at the first key. Keys come
# from the tests here, so the input method X11 uses is the fitting one.
export QT_IM_MODULE=compose
# Nor the machine's system bus: nothing reaches its own login manager.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus
# Ends before CTest would kill this script, so that the compositor goes too.
timeout --kill-after=10 "${GALVORIN_WAYLAND_TIMEOUT:-540}" dbus-run-session --config-file="$bus_conf" -- "$@"
status=$?
[ $status -eq 124 ] && echo "the suite did not end within ${GALVORIN_WAYLAND_TIMEOUT:-540} s" >&2
exit $status
