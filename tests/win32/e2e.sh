#!/usr/bin/env bash
# galvorin.exe under Wine, driven from outside by real input events as
# tests/e2e drives the Linux program, on the harness's display (openbox) and
# in its session. Modes:
#   countdown  the window "Galvorin" maps with the layout's client size;
#              clicking Start draws the remaining time, typing 12 into the box
#              and Start again draws it a digit wider; S while counting
#              leaves it counting; closing the window ends the program with
#              status 0
#   alarm      with the box at 1, a real minute after Start the clip (a
#              red WebM of the test's own with sound) is shown in the window
#              and its sound reaches the null sink; S stops it (the picture
#              and the sound go); closing ends the program with status 0
#   close-alarm the same alarm, but the window is closed (as by its close
#              box) while the clip rings: the program ends with status 0,
#              its sound stream gone from the null sink, Wine's tray (shown
#              with its icon at the alarm) hidden again, and list.ini as it
#              was, nothing left beside it
#
# usage: e2e.sh countdown|alarm|close-alarm GALVORIN.EXE X11.PY
#   (GALVORIN_WINE_HARNESS names the running harness, as for the emulator)
set -uo pipefail

mode=$1
exe=$(realpath "$2")
x11py=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../cmake/wine-run.sh
harness=${GALVORIN_WINE_HARNESS:?the harness folder}
[ -f "$harness/env" ] || { echo "FAIL: no Wine harness runs in $harness"; exit 1; }
. "$harness/env"

work=$(mktemp -d /tmp/galvorin-win32-e2e-XXXXXX)
app_pid=
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/galvorin.log" ] && { echo "--- galvorin.log" >&2; cat "$work/galvorin.log" >&2; }
    exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/support/wait_until.sh"

x11() { python3 "$x11py" "$@"; }

# Starts the program in the start directory $work/start, whose list.ini
# holds the line $1, and waits for its main window.
launch() {
    mkdir -p "$work/start"
    printf '%s\r\n' "$1" >"$work/start/list.ini"
    (cd "$work/start" && exec setsid "$run" "$exe") >"$work/galvorin.log" 2>&1 &
    app_pid=$!
    # Wine gives its X windows the process's own pid.
    window=$(timeout 120 xdotool search --all --sync --onlyvisible --pid "$app_pid" --name '^Galvorin$' |
        head -n1) || true
    [ -n "$window" ] || fail "the main window did not appear"
    eval "$(xwininfo -id "$window" | sed -n 's/^ *Width: \([0-9]*\)$/WIDTH=\1/p; s/^ *Height: \([0-9]*\)$/HEIGHT=\1/p')"
    echo "window $window, client area ${WIDTH}x$HEIGHT"
}

# Clicks at X,Y of the window's client area; openbox gives it the keyboard.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# Types KEY into the window once openbox has made it the active one (Wine
# takes no synthetic key events, so this is a real key press).
key() {
    xdotool windowactivate "$window" 2>/dev/null
    wait_until 30 sh -c "[ \"\$(xdotool getactivewindow)\" = $window ]" || fail "the window is not active"
    xdotool key --clearmodifiers "$1"
}
# "Start" (and "Stop") at (8,336) 75x25; the box at (32,16) 41x22.
click_start() { click $((8 + 37)) $((336 + 12)); }
click_box() { click $((32 + 20)) $((16 + 11)); }

# Where "N Minutes Remaining" goes: x 32, y 50, Arial 27 px.
text_area=(32 50 330 30)
ink() { read -r count right <<<"$(x11 ink "$window" "${text_area[@]}")" || fail "cannot read the window"; }
# Waits until the text's right edge passes $1; sets count and right.
wait_text() {
    local deadline=$((SECONDS + 30))
    while :; do
        ink
        [ "$count" -gt 100 ] && [ "$right" -gt "$1" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The video goes above the buttons; this band keeps clear of the drawn text.
video_area=(0 100 415 200)
red() { read -r red blue <<<"$(x11 colour "$window" "${video_area[@]}")" || fail "cannot read the window"; }
shows_red() { red && [ "$red" -gt 5000 ]; }
shows_none() { red && [ "$red" -eq 0 ]; }
# Whether the program plays a stream into the null sink (other tests play
# there too; libpulse names the process each stream comes from).
plays() { pactl list sink-inputs | grep -q "application.process.id = \"$app_pid\""; }

# Whether Wine's own tray window (shown while it holds an icon) is mapped.
tray_state() {
    local w
    w=$(xdotool search --name '^Wine System Tray$' 2>/dev/null | head -n1)
    [ -n "$w" ] && xwininfo -id "$w" | sed -n 's/^ *Map State: //p'
}

# Closes the window as openbox's close box does, and fails unless the program
# then ends, with status 0, within 30 s.
close_window() {
    x11 close "$window" >/dev/null || fail "cannot ask the window to close"
    local status
    wait_until 30 sh -c "! kill -0 $app_pid" || fail "the program did not end within 30 s of closing its window"
    wait "$app_pid" && status=0 || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
    echo "closed, status 0"
}

case $mode in
countdown)
    launch alarm.wav
    [ "$(xprop -id "$window" WM_NAME)" = 'WM_NAME(STRING) = "Galvorin"' ] || fail "caption: $(xprop -id "$window" WM_NAME)"
    [ "$WIDTH" = 415 ] && [ "$HEIGHT" = 407 ] || fail "client area is ${WIDTH}x$HEIGHT, not 415x407"
    ink
    [ "$count" -eq 0 ] || fail "text drawn before Start ($count dark pixels)"

    # The stored "1" first, for the width of "1 Minutes Remaining".
    click_start
    wait_text 100 || fail "no remaining time drawn after Start ($count dark pixels)"
    right1=$right
    echo "1 minute: drawn up to x $right1 ($count dark pixels)"
    # S with nothing ringing: the count stays as it is.
    key s
    sleep 0.5
    ink
    [ "$right" -eq "$right1" ] || fail "S while counting changed the text (now up to x $right)"
    click_start # Stop; the text stays until the next Start

    # Typed into the box: "12 Minutes Remaining" is a digit wider.
    click_box
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 50 "12"
    click_start
    wait_text $((right1 + 8)) || fail "typed 12, but the text still ends at x $right (was $right1)"
    echo "12 minutes: drawn up to x $right ($count dark pixels)"
    close_window
    ;;
alarm | close-alarm)
    command -v gst-launch-1.0 >/dev/null || { echo "SKIP: gst-launch-1.0 is not installed"; exit 77; }
    # Two seconds of red with a tone, as the clip; Wine decodes it through the
    # host's GStreamer.
    gst-launch-1.0 -q videotestsrc pattern=red num-buffers=60 ! video/x-raw,width=160,height=120,framerate=30/1 \
        ! vp8enc deadline=1 ! webmmux name=m ! filesink location="$work/clip.webm" \
        audiotestsrc num-buffers=100 ! audioconvert ! vorbisenc ! m. >"$work/gst.log" 2>&1 ||
        fail "could not make the clip"
    launch "Z:${work//\//\\}\\clip.webm"
    plays && fail "a sound stream before the alarm"
    click_start
    wait_text 100 || fail "no remaining time drawn after Start"
    started=$(date +%s)
    # The alarm a real minute after Start; generous for a busy machine. Each
    # look at the window costs a fifth of a second of CPU: once a second.
    poll=1 wait_until 150 shows_red || fail "no picture of the clip within 150 s of Start"
    echo "the clip is shown $(($(date +%s) - started)) s after Start"
    wait_until 30 plays || fail "no sound stream of the program reached the null sink"
    echo "its sound plays on the null sink"
    if [ "$mode" = close-alarm ]; then
        cp "$work/start/list.ini" "$work/list.before"
        wait_until 30 eval '[ "$(tray_state)" = IsViewable ]' || fail "no tray icon shown at the alarm"
        close_window
        wait_until 30 eval '[ "$(tray_state)" != IsViewable ]' || fail "the tray still shows an icon"
        echo "the tray shows no icon"
        wait_until 30 eval '! plays' || fail "the sound still played after the program ended"
        cmp -s "$work/list.before" "$work/start/list.ini" || fail "list.ini changed: $(od -c "$work/start/list.ini")"
        [ "$(ls -A "$work/start")" = list.ini ] || fail "left beside list.ini: $(ls -A "$work/start")"
        echo "the sound stopped; list.ini as it was"
        exit 0
    fi
    key s
    wait_until 30 shows_none || fail "S left the picture in the window"
    wait_until 30 eval '! plays' || fail "S left the sound playing"
    echo "S stopped the picture and the sound"
    close_window
    ;;
*)
    echo "usage: $0 countdown|alarm|close-alarm GALVORIN.EXE X11.PY" >&2
    exit 2
    ;;
esac
