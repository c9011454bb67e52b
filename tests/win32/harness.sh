#!/usr/bin/env bash
# The Wine harness the Windows tree's tests run in, one a test run (CTest
# starts it as the fixture "wine" and stops it after the last test using it):
#   - a virtual X display (Xvfb) with a window manager (openbox): without
#     one, every DestroyWindow under Wine waits two seconds for a reply;
#   - a session of its own: HOME, XDG_RUNTIME_DIR, the XDG folders and a
#     session bus in DIR, and no system bus;
#   - a private PulseAudio daemon with a null sink, where the sound goes;
#   - a private Wine prefix, booted once (wineboot -i), with wined3d's GDI
#     renderer (video in a child window shows only with it) and no crash
#     dialog, and its wineserver kept running (-p), so that each program
#     starts in a tenth of a second instead of seconds.
# DIR/env holds what cmake/wine-run.sh (the tests' emulator) needs to run a
# program there; it exists only while the harness runs.
#
# KEEPER (galvorin_harness_keeper.exe) keeps the desktop up meanwhile.
#
# usage: harness.sh start DIR [KEEPER] | harness.sh stop DIR
set -uo pipefail

usage() {
    echo "usage: $0 start DIR [KEEPER] | $0 stop DIR" >&2
    exit 2
}
[ $# -ge 2 ] && [ $# -le 3 ] || usage
action=$1
dir=$2
keeper=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir" || exit 1
dir=$(cd "$dir" && pwd)
# "PID START-TIME" of every process group started, for stop.
procs=$dir/procs

. "$(dirname "${BASH_SOURCE[0]}")/support/wait_until.sh"

# When process PID started (in clock ticks after boot), or nothing once it
# has ended (a zombie has ended too: its parent, init, may be slow to reap).
started_at() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    set -- $stat
    [ "$1" = Z ] || echo "${20}"
}

# True while PID is still the process recorded (a pid reused after a crash
# is left alone).
is_ours() {
    [ -n "$2" ] && [ "$(started_at "$1")" = "$2" ]
}

stop() {
    local pid name
    if [ -f "$dir/env" ]; then
        # Every Wine process of the prefix, then its server.
        (. "$dir/env" && timeout 60 wineserver -k) >/dev/null 2>&1
    fi
    rm -f "$dir/env"
    [ -f "$procs" ] || return 0
    # Newest first: the prefix's server before the display it drew on.
    local i
    tac "$procs" | while read -r pid since; do
        is_ours "$pid" "$since" || continue
        kill -TERM -- "-$pid" 2>/dev/null
        for ((i = 0; i < 100; i++)); do
            is_ours "$pid" "$since" || break
            sleep 0.1
        done
        is_ours "$pid" "$since" && kill -KILL -- "-$pid" 2>/dev/null
    done
    rm -f "$procs"
}

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$dir"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 40 "$log" >&2; }
    done
    stop
    exit 1
}

# spawn NAME COMMAND...: COMMAND in a process group (and session) of its
# own, its output in DIR/NAME.log, recorded for stop. A script's background
# child leads no group, so setsid makes it one without forking: $! is the
# group.
spawn() {
    local log=$1
    shift
    setsid "$@" </dev/null >"$dir/$log.log" 2>&1 &
    local pid=$!
    echo "$pid $(started_at "$pid")" >>"$procs"
}

start() {
    local tool
    for tool in wine wineserver Xvfb openbox xprop dbus-daemon pulseaudio pactl; do
        command -v "$tool" >/dev/null || {
            echo "SKIP: $tool is not installed (scripts/deps.sh windows installs it)"
            exit 77
        }
    done
    # Whatever a run that was cut short left running.
    stop
    # The media framework's plug-in cache outlives the run; nothing else does.
    rm -rf "$dir/prefix" "$dir/home" "$dir/run" "$dir"/*.log
    mkdir -p "$dir/home/.config/pulse" "$dir/run" "$dir/cache" || fail "cannot make $dir"
    chmod 700 "$dir/run"
    : >"$procs"

    export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$dir/cache
    unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_COOKIE DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER
    unset WAYLAND_DISPLAY WINELOADER WINESERVER
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/no-system-bus
    printf 'autospawn = no\n' >"$XDG_CONFIG_HOME/pulse/client.conf"

    # The session bus.
    rm -f "$dir/bus"
    spawn dbus dbus-daemon --config-file="$here/../session-bus.conf" --nofork --nopidfile \
        --print-address=3 --address="unix:path=$XDG_RUNTIME_DIR/bus" 3>"$dir/bus"
    wait_until 30 test -s "$dir/bus" || fail "the session bus did not start"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")

    # The display and its window manager.
    rm -f "$dir/display"
    spawn xvfb Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display"
    wait_until 30 test -s "$dir/display" || fail "Xvfb did not report a display"
    export DISPLAY=":$(head -n1 "$dir/display")"
    spawn openbox openbox --sm-disable
    wait_until 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "no window manager"

    # The sound server: a null sink, reached only through its socket here.
    export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    export PULSE_CLIENTCONFIG=$XDG_CONFIG_HOME/pulse/client.conf PULSE_SINK=galvorin_null
    mkdir -p "$PULSE_RUNTIME_PATH"
    spawn pulse pulseaudio --daemonize=false --system=false -n --file=/dev/null --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=false --realtime=false --high-priority=false \
        --log-target=stderr --log-level=error \
        --load="module-null-sink sink_name=galvorin_null" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native"
    wait_until 30 pactl info || fail "pulseaudio did not answer"

    # The prefix and its server. No installers for Mono and Gecko (no
    # program here needs .NET or the HTML engine), no menu entries.
    export WINEPREFIX=$dir/prefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # The server first (in the folder the prefix will be), so that wineboot
    # and every later program are its clients.
    mkdir -p "$WINEPREFIX"
    spawn wineserver wineserver --foreground --persistent
    if ! timeout 300 wine wineboot -i >"$dir/wineboot.log" 2>&1 </dev/null; then
        fail "wineboot -i did not finish the prefix"
    fi
    local reg=$here/harness.reg
    timeout 120 wine reg import "Z:${reg//\//\\}" >"$dir/reg.log" 2>&1 ||
        fail "cannot import harness.reg into the prefix's registry"
    timeout 120 wine reg query 'HKCU\Software\Wine\Direct3D' /v renderer 2>/dev/null | grep -q gdi ||
        fail "the prefix does not take wined3d's GDI renderer"

    if [ -n "$keeper" ]; then
        spawn keeper wine "$keeper"
        wait_until 120 grep -q "desktop ready" "$dir/keeper.log" || fail "the desktop did not start"
    fi

    local var
    {
        for var in HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME DBUS_SESSION_BUS_ADDRESS \
            DBUS_SYSTEM_BUS_ADDRESS DISPLAY PULSE_RUNTIME_PATH PULSE_SERVER PULSE_CLIENTCONFIG PULSE_SINK \
            WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES; do
            printf 'export %s=%q\n' "$var" "${!var}"
        done
        echo "unset WAYLAND_DISPLAY PULSE_COOKIE AT_SPI_BUS_ADDRESS SESSION_MANAGER WINELOADER WINESERVER"
    } >"$dir/env.new" && mv "$dir/env.new" "$dir/env" || fail "cannot write $dir/env"
    echo "Wine harness in $dir: display $DISPLAY, prefix $WINEPREFIX"
}

case $action in
start) start ;;
stop) stop ;;
*) usage ;;
esac
