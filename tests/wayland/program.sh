#!/usr/bin/env bash
# The real program on Wayland: with no X display to fall back to, it maps
# its window as a native client, with the title and the application id the
# desktop matches to its launcher and icon, and draws it. Meant to run
# inside run.sh, which provides the compositor.
# Usage: run.sh bash program.sh GALVORIN_BINARY
set -uo pipefail

bin=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/galvorin-program.XXXXXX")
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- the program's last protocol messages and output" >&2
    tail -n 40 "$work/galvorin.log" >&2
    exit 1
}

mkdir "$work/start"
# Every request the program makes of the compositor, and every event back.
(cd "$work/start" && WAYLAND_DEBUG=client exec "$bin") >"$work/galvorin.log" 2>&1 &
pid=$!

mapped() {
    grep -q 'xdg_toplevel@[0-9]*\.set_title("Galvorin")' "$work/galvorin.log" &&
        grep -q 'xdg_toplevel@[0-9]*\.set_app_id("org.galvorin.Galvorin")' "$work/galvorin.log" &&
        grep -q 'xdg_surface@[0-9]*\.configure(' "$work/galvorin.log" &&
        grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/galvorin.log"
}
for _ in $(seq 400); do
    mapped && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window was drawn"
    sleep 0.05
done
mapped || fail "no drawn window with the program's title and application id within 20 s"

# It is still running, and Qt's Wayland code had nothing to complain of.
kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
if grep -v '^\[' "$work/galvorin.log" | grep 'qt\.qpa\.wayland' >/dev/null; then
    fail "Qt's Wayland code warned"
fi
echo "PASS: native Wayland window \"Galvorin\" (org.galvorin.Galvorin), drawn"
