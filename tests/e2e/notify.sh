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
#   terminated  SIGTERM while the clip plays ends it the same way, status 0
#   closed-opening, terminated-opening  the same while the alarm still
#            waits for its clip (a named pipe whose writer never writes):
#            the program ends with status 0 and leaves no pop-up at all
#   restarted   dunst is killed and started again while the clip plays, and
#            another program's pop-up gets the number the alarm's had: Stop
#            leaves that one alone, and the next alarm pops up at the new dunst
#
# usage: notify.sh PATH-TO-GALVORIN played|missing|closed|terminated|closed-opening|terminated-opening|restarted
set -uo pipefail

program=$(realpath "$1")
mode=$2
here=$(cd "$(dirname "$0")" && pwd)

. "$here/common.sh"
require Xvfb xdotool gst-launch-1.0 python3 dbus-daemon dbus-monitor dbus-send dunst dunstctl /usr/bin/python3
standin=$here/../standins/standin.py

start_xvfb
start_session

# dunst as installed, writing down every notification it shows.
cat >"$work/record.sh" <<'REC'
#!/bin/sh
printf 'app=%s|summary=%s|body=%s|urgency=%s|entry=%s\n' "$DUNST_APP_NAME" "$DUNST_SUMMARY" "$DUNST_BODY" \
    "$DUNST_URGENCY" "$DUNST_DESKTOP_ENTRY" >>"$(dirname "$0")/notified.txt"
printf '%s\n' "$DUNST_ID" >>"$(dirname "$0")/ids.txt"
REC
chmod +x "$work/record.sh"
{ cat /etc/xdg/dunst/dunstrc; printf '\n[record]\n    summary = "*"\n    script = %s\n' "$work/record.sh"; } >"$work/dunstrc"
start_dunst() {
    dunst -config "$work/dunstrc" >>"$work/dunst.log" 2>&1 &
    dunst_pid=$!
    pids+=($dunst_pid)
    wait_until 10 dunstctl count displayed || fail "dunst did not come up"
}
start_dunst

dbus-monitor --address "$DBUS_SESSION_BUS_ADDRESS" \
    "type='method_call',interface='org.freedesktop.Notifications'" >"$work/monitor.txt" 2>&1 &
pids+=($!)

/usr/bin/python3 "$standin" "$DBUS_SESSION_BUS_ADDRESS" "$work/portal.jsonl" portal >"$work/portal.out" 2>"$work/portal.log" &
pids+=($!)
wait_until 10 grep -q ready "$work/portal.out" || fail "the stand-in portal did not start"

case $mode in
missing) clip=$work/gone.webm ;;
*-opening)
    # Opened for writing as soon as a reader comes, then never written.
    clip=$work/stalled.webm
    mkfifo "$clip" || fail "cannot make a named pipe"
    sleep 300 >"$clip" &
    pids+=("$!")
    ;;
*)
    clip=$work/alarm.webm
    video_clip "$clip" 60 red
    ;;
esac

launch start "$clip"

# The caption's text inside "Start" at (8,336) 75x25, clear of its frame and focus mark.
button=(14 341 63 15)
# Where its text ends tells "Start" from the narrower "Stop" (the pixels'
# count also moves with the button's focus and hover).
caption() { x11 ink "$window" "${button[@]}" | awk '{ print $2 }'; }
start_caption=$(caption) || fail "cannot read the window"

# The box holds "1": Start, then one real minute.
click_start
started=$(date +%s)
wait_until 10 grep -q '"Inhibit"' "$work/portal.jsonl" || fail "no inhibit asked of the portal at Start"
grep -q '"flags": 4' "$work/portal.jsonl" || fail "the portal was not asked to inhibit suspend"
[ "$(caption)" != "$start_caption" ] || fail "the caption did not change at Start"

displayed() { [ "$(dunstctl count displayed)" -eq "$1" ]; }
shown() { displayed 1; }
gone() { displayed 0; }

if [ "${mode%-opening}" != "$mode" ]; then
    # The alarm's Open holds the pipe while it waits for it, up to 10 s; the
    # end comes a second into that wait.
    holds_pipe() {
        local fd
        for fd in /proc/"$app_pid"/fd/*; do
            [ "$(readlink "$fd")" = "$clip" ] && return 0
        done
        return 1
    }
    wait_until 100 holds_pipe || fail "the alarm did not open its clip within 100 s of Start"
    elapsed=$(($(date +%s) - started))
    [ "$elapsed" -ge 58 ] || fail "the alarm came after $elapsed s, not a minute"
    sleep 1
    [ "$(dunstctl count displayed)" -eq 0 ] || fail "a pop-up before the clip opened: $(cat "$work/notified.txt")"
    sender=$(grep -m1 -o '"sender": "[^"]*"' "$work/portal.jsonl" | cut -d'"' -f4)
    [ -n "$sender" ] || fail "the program's bus name is not known"
    if [ "$mode" = closed-opening ]; then
        close_window "$window" "$app_pid"
    else
        kill -TERM "$app_pid"
        expect_clean_exit "$app_pid" 10
    fi
    # Once the bus has let go of the program's connection, all it sent has
    # been passed on, and dunst answers after it has had it.
    released() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner "string:$sender" | grep -q 'boolean false'
    }
    wait_until 10 released || fail "the program's connection outlived it"
    for what in displayed waiting history; do
        count=$(dunstctl count "$what")
        [ "$count" -eq 0 ] || fail "$count pop-ups $what at dunst after the end: $(cat "$work/notified.txt" 2>/dev/null)"
    done
    grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed"
    echo "$mode: ended with status 0 while the clip was opening, no pop-up left"
    echo "PASS"
    exit 0
fi
wait_until 100 shown || fail "no pop-up within 100 s of Start"
elapsed=$(($(date +%s) - started))
[ "$elapsed" -ge 58 ] || fail "the pop-up came after $elapsed s, not a minute"
echo "pop-up after $elapsed s: $(cat "$work/notified.txt")"

grep -q '^app=Galvorin|summary=Time is up|' "$work/notified.txt" || fail "not the program's name and 'Time is up'"
grep -q '|urgency=CRITICAL|entry=org.galvorin.Galvorin$' "$work/notified.txt" || fail "not critical, or no desktop entry"
if [ "$mode" = closed ]; then
    close_window "$window" "$app_pid"
    wait_until 10 gone || fail "the pop-up outlived the program"
    grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed"
    echo "closed during the alarm: the program ended, the pop-up went with it"
    echo "PASS"
    exit 0
fi
if [ "$mode" = terminated ]; then
    kill -TERM "$app_pid"
    expect_clean_exit "$app_pid" 10
    wait_until 10 gone || fail "the pop-up outlived the program"
    wait_until 10 grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed"
    echo "SIGTERM during the alarm: the program ended with status 0, the pop-up went with it"
    echo "PASS"
    exit 0
fi
if [ "$mode" = restarted ]; then
    # A crash: dunst says nothing of the pop-ups it took with it.
    kill -KILL "$dunst_pid"
    wait "$dunst_pid" 2>/dev/null
    start_dunst
    other=$(/usr/bin/python3 -c '
import dbus
n = dbus.Interface(dbus.SessionBus().get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
                   "org.freedesktop.Notifications")
print(int(n.Notify("Mail", 0, "", "New mail", "", [], {}, 0)))' 2>>"$work/other.log") ||
        fail "could not show another pop-up"
    alarm_id=$(head -n1 "$work/ids.txt")
    [ "$other" = "$alarm_id" ] || fail "the other pop-up was numbered $other, not $alarm_id as the alarm's was"
    wait_until 10 shown || fail "the other pop-up is not shown"

    click_start
    wait_until 10 grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed at Stop"
    # dunstctl asks dunst after the bus has passed on all the program sent
    # before the portal's Close, so dunst has had that first.
    shown || fail "Stop took another program's pop-up away"
    grep -q CloseNotification "$work/monitor.txt" && fail "Stop closed a notification at the new dunst"
    wait_until 10 test "$(caption)" = "$start_caption" || fail "the caption is not 'Start' again"

    # The next alarm pops up at the new dunst, beside the other one.
    click_start
    started=$(date +%s)
    wait_until 100 displayed 2 || fail "no pop-up at the new dunst within 100 s of Start"
    elapsed=$(($(date +%s) - started))
    [ "$elapsed" -ge 58 ] || fail "the second pop-up came after $elapsed s, not a minute"
    [ "$(grep -c '^app=Galvorin|summary=Time is up|' "$work/notified.txt")" -eq 2 ] ||
        fail "the second alarm's pop-up is not the program's"
    click_start
    wait_until 10 shown || fail "the second alarm's pop-up is still there after Stop"
    [ "$(grep -c CloseNotification "$work/monitor.txt")" -eq 1 ] || fail "not one close for the second alarm"
    close_window "$window" "$app_pid"
    echo "dunst restarted during the alarm: the other pop-up stayed, the next alarm popped up at the new dunst"
    echo "PASS"
    exit 0
fi
if [ "$mode" = played ]; then
    grep -q '|body=Playing alarm.webm|' "$work/notified.txt" || fail "the body does not name the clip"
    grep -q alarm-clock-elapsed "$work/monitor.txt" && fail "a desktop sound was asked for while the clip plays"
    colour_of "$window"
    [ "$red" -gt 5000 ] || fail "the clip is not playing in the window ($red red)"

    # dunst's stock binding: a middle click runs the default action.
    popup=$(xdotool search --onlyvisible --class Dunst | head -n1)
    [ -n "$popup" ] || fail "no pop-up window on the screen"
    eval "$(xdotool getwindowgeometry --shell "$popup" | sed 's/^/P/')"
    xdotool mousemove $((PX + 20)) $((PY + 10)) click 2
else
    grep -q '|body=gone.webm cannot be played: ' "$work/notified.txt" || fail "the body does not say why"
    # The program rings the theme's alarm itself; the desktop must not too.
    grep -q alarm-clock-elapsed "$work/monitor.txt" && fail "the desktop was asked for a sound of its own"
    grep -q '"suppress-sound"' "$work/monitor.txt" || fail "the desktop is not asked for silence"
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
        for w in $(other_windows); do x11 close "$w"; done
        ! other_windows
    }
    wait_until 10 close_others || fail "the error box did not go: $(for w in $(other_windows); do
        xdotool getwindowname "$w"; done)"
fi
wait_until 10 grep -q '"Close"' "$work/portal.jsonl" || fail "the portal's request was not closed at Stop"
wait_until 10 test "$(caption)" = "$start_caption" || fail "the caption is not 'Start' again (text ends at $(caption), at first $start_caption)"
if [ "$mode" = played ]; then
    colour_of "$window"
    [ "$red" -eq 0 ] || fail "the clip still shows after Stop ($red red)"
fi
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "Stop from the pop-up: clip stopped, caption Start, pop-up gone"

close_window "$window" "$app_pid"
echo "PASS"
