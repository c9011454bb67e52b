#!/usr/bin/env bash
# The real program on a virtual X display with a real notification daemon
# (dunst, with its stock settings) and a stand-in portal on a private session
# bus: one real minute counted, the pop-up at the alarm, and the alarm
# stopped from the pop-up the way a dunst user does it.
#   played   the clip plays; a middle click on the pop-up (dunst's stock
#            binding for its default action) stops it
#   missing  the clip is gone; the pop-up says why and asks for the sound
#            theme's alarm, and "dunstctl action 0" stops the count
#   closed   the window is closed while the clip plays: the program ends
#            and takes its pop-up and its request with it
#
# usage: notify.sh PATH-TO-GALVORIN played|missing|closed
set -uo pipefail

program=$(realpath "$1")
mode=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"
require Xvfb xdotool gst-launch-1.0 python3 dbus-daemon dbus-monitor dunst dunstctl /usr/bin/python3
python=$(command -v python3)
standin=$here/../standins/standin.py

start_xvfb

# A session of its own: bus, runtime directory and home.
mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
dbus-daemon --config-file="$here/../session-bus.conf" --address="unix:path=$work/bus" --nofork --nopidfile --print-address=1 >"$work/address" 2>"$work/bus.log" &
pids+=($!)
wait_until 10 test -s "$work/address" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")
export DBUS_SESSION_BUS_ADDRESS
# No system bus: nothing reaches the machine's own logind.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus

# dunst as installed, writing down every notification it shows.
cat >"$work/record.sh" <<'REC'
#!/bin/sh
printf 'app=%s|summary=%s|body=%s|urgency=%s|entry=%s\n' "$DUNST_APP_NAME" "$DUNST_SUMMARY" "$DUNST_BODY" \
    "$DUNST_URGENCY" "$DUNST_DESKTOP_ENTRY" >>"$(dirname "$0")/notified.txt"
REC
chmod +x "$work/record.sh"
{ cat /etc/xdg/dunst/dunstrc; printf '\n[record]\n    summary = "*"\n    script = %s\n' "$work/record.sh"; } >"$work/dunstrc"
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
wait_until 10 dunstctl count displayed || fail "dunst did not come up"

dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" \
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$work/monitor.txt" 2>&1 &
pids+=($!)

/usr/bin/python3 "$standin" "$DBUS_SESSION_BUS_ADDRESS" "$work/portal.jsonl" portal >"$work/portal.out" 2>"$work/portal.log" &
pids+=($!)
wait_until 10 grep -q ready "$work/portal.out" || fail "the stand-in portal did not start"

if [ "$mode" != missing ]; then
    clip=$work/alarm.webm
    gst-launch-1.0 -q videotestsrc pattern=red num-buffers=60 ! video/x-raw,width=160,height=120,framerate=30/1 \
        ! vp8enc deadline=1 ! webmmux ! filesink location="$clip" >"$work/gst.log" 2>&1 || fail "could not make the clip"
else
    clip=$work/gone.webm
fi

mkdir "$work/start"
printf '%s\r\n' "$clip" >"$work/start/list.ini"
(cd "$work/start" && exec "$program") >"$work/galvorin.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Galvorin$' | head -n1)
[ -n "$window" ] || fail "the main window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"

# The caption's text inside "Start" at (8,336) 75x25, clear of its frame and focus mark.
button=(14 341 63 15)
# Where its text ends tells "Start" from the narrower "Stop" (the pixels'
# count also moves with the button's focus and hover).
caption() { "$python" "$here/x11.py" ink "$window" "${button[@]}" | awk '{ print $2 }'; }
start_caption=$(caption) || fail "cannot read the window"

# The box holds "1": Start, then one real minute.
xdotool mousemove $((X + 8 + 37)) $((Y + 336 + 12)) click 1
started=$(date +%s)
wait_until 10 grep -q '"Inhibit"' "$work/portal.jsonl" || fail "no inhibit asked of the portal at Start"
grep -q '"flags": 4' "$work/portal.jsonl" || fail "the portal was not asked to inhibit suspend"
[ "$(caption)" != "$start_caption" ] || fail "the caption did not change at Start"

shown() { [ "$(dunstctl count displayed)" -eq 1 ]; }
gone() { [ "$(dunstctl count displayed)" -eq 0 ]; }
wait_until 100 shown || fail "no pop-up within 100 s of Start"
elapsed=$(($(date +%s) - started))
[ "$elapsed" -ge 58 ] || fail "the pop-up came after $elapsed s, not a minute"
echo "pop-up after $elapsed s: $(cat "$work/notified.txt")"

grep -q '^app=Galvorin|summary=Time is up|' "$work/notified.txt" || fail "not the program's name and 'Time is up'"
grep -q '|urgency=CRITICAL|entry=org.galvorin.Galvorin$' "$work/notified.txt" || fail "not critical, or no desktop entry"
if [ "$mode" = closed ]; then
    "$python" "$here/x11.py" close "$window" || fail "cannot ask the window to close"
    expect_clean_exit "$app_pid" 10
    wait_until 10 gone || fail "the pop-up outlived the program"
    grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed"
    echo "closed during the alarm: the program ended, the pop-up went with it"
    echo "PASS"
    exit 0
fi
if [ "$mode" = played ]; then
    grep -q '|body=Playing alarm.webm|' "$work/notified.txt" || fail "the body does not name the clip"
    grep -q alarm-clock-elapsed "$work/monitor.txt" && fail "a desktop sound was asked for while the clip plays"
    read -r red blue <<<"$("$python" "$here/x11.py" colour "$window" 0 100 415 200)"
    [ "$red" -gt 5000 ] || fail "the clip is not playing in the window ($red red)"

    # dunst's stock binding: a middle click runs the default action.
    popup=$(xdotool search --onlyvisible --class Dunst | head -n1)
    [ -n "$popup" ] || fail "no pop-up window on the screen"
    eval "$(xdotool getwindowgeometry --shell "$popup" | sed 's/^/P/')"
    xdotool mousemove $((PX + 20)) $((PY + 10)) click 2
else
    grep -q '|body=gone.webm cannot be played: ' "$work/notified.txt" || fail "the body does not say why"
    grep -q '"alarm-clock-elapsed"' "$work/monitor.txt" || fail "no sound-name hint for the desktop's alarm"
    # The error box says the same; it goes first, so the caption can be read.
    other_windows() { xdotool search --onlyvisible --pid "$app_pid" --name . | grep -vx "$window"; }
    wait_until 10 other_windows || fail "no error box"
    dunstctl action 0
fi

wait_until 10 gone || fail "the pop-up is still there"
if [ "$mode" = missing ]; then
    # Asked again until it has gone: a request that comes while Qt is
    # still showing it can go unheeded.
    close_others() {
        local w
        for w in $(other_windows); do "$python" "$here/x11.py" close "$w"; done
        ! other_windows
    }
    wait_until 10 close_others || fail "the error box did not go: $(for w in $(other_windows); do
        xdotool getwindowname "$w"; done)"
fi
wait_until 10 grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed at Stop"
wait_until 10 test "$(caption)" = "$start_caption" || fail "the caption is not 'Start' again (text ends at $(caption), at first $start_caption)"
if [ "$mode" = played ]; then
    read -r red blue <<<"$("$python" "$here/x11.py" colour "$window" 0 100 415 200)"
    [ "$red" -eq 0 ] || fail "the clip still shows after Stop ($red red)"
fi
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "Stop from the pop-up: clip stopped, caption Start, pop-up gone"

"$python" "$here/x11.py" close "$window" || fail "cannot ask the window to close"
expect_clean_exit "$app_pid" 10
echo "PASS"
