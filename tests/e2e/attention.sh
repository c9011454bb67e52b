#!/usr/bin/env bash
# The alarm of a minimised timer: the window is mapped again, its urgency
# hint is set, and the keyboard stays with the window the user types in.
# Runs the real binary on a private virtual X display with a real window
# manager (minimising needs one); the alarm comes after one real minute.
# Usage: attention.sh GALVORIN_BINARY
set -euo pipefail

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
require Xvfb xdotool xprop xwininfo xmessage openbox gst-launch-1.0

# Nothing of the user's desktop or sound server is touched.
start_session
start_xvfb

# Openbox activates any window that is mapped again or newly mapped; told
# not to focus new windows it behaves like the desktops that honour a
# window's request not to be focused. The naive un-minimise still gets
# activated there, so the test tells the two apart.
cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>no</focusNew><followMouse>no</followMouse></focus>
</openbox_config>
XML
openbox --sm-disable --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_until 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "no window manager"

make_clip audiotestsrc num-buffers=20 ! audio/x-raw,rate=44100 ! wavenc ! filesink location="$work/tone.wav"

# The timer counts on the kernel's boot-time clock, which a faked clock
# cannot speed up: the alarm comes after one real minute.
launch start "$work/tone.wav"
win=$window

map_state() {
    xwininfo -id "$1" | sed -n 's/^ *Map State: //p'
}
urgent() {
    xprop -id "$win" WM_HINTS | grep 'urgency hint bit is set' >/dev/null
}
diagnose() {
    echo "--- timer's output"
    cat "$work/start.log"
    echo "--- timer window: $(map_state "$win"), active window: $(xdotool getactivewindow 2>/dev/null)"
    xprop -id "$win" WM_HINTS WM_STATE _NET_WM_STATE _NET_WM_USER_TIME
}

# One minute on the box: time enough to minimise and type elsewhere.
minutes=1
xdotool mousemove --window "$win" 52 27 click 1
xdotool key --delay 20 ctrl+a
xdotool type --delay 20 "$minutes"
xdotool mousemove --window "$win" 45 348 click 1
sleep 0.2

xdotool windowminimize --sync "$win"
wait_until 5 sh -c "xwininfo -id $win | grep -q IsUnMapped" || { diagnose; fail "the window did not minimise"; }
urgent && { diagnose; fail "urgent before the alarm"; }

# Another window takes the keyboard, as if the user were typing there.
xmessage -name holder -title holder "typing here" 2>/dev/null &
pids+=($!)
holder=$(timeout 10 xdotool search --sync --onlyvisible --name '^holder$' | head -n1) || fail "no other window"
xdotool windowactivate --sync "$holder" 2>/dev/null
wait_until 5 sh -c "[ \"\$(xdotool getactivewindow)\" = $holder ]" || fail "the other window did not get the keyboard"

# A real minute, and room for a slow machine.
wait_until 100 urgent || { diagnose; fail "no urgency hint at the alarm"; }
[ "$(map_state "$win")" = IsViewable ] || { diagnose; fail "the window was not mapped again"; }
xprop -id "$win" WM_STATE | grep 'window state: Normal' >/dev/null || { diagnose; fail "the window is not in normal state"; }
xprop -id "$win" _NET_WM_STATE | grep _NET_WM_STATE_DEMANDS_ATTENTION >/dev/null ||
    { diagnose; fail "no attention state for the window manager"; }
[ "$(xdotool getactivewindow)" = "$holder" ] || { diagnose; fail "the alarm took the keyboard"; }

# Looking at the window clears the flag.
xdotool windowactivate --sync "$win" 2>/dev/null
wait_until 5 sh -c "! xprop -id $win WM_HINTS | grep -q 'urgency hint bit is set'" ||
    { diagnose; fail "the urgency hint stayed after activation"; }
echo "PASS: the minimised timer came back at the alarm, flagged urgent, and left the keyboard alone"
