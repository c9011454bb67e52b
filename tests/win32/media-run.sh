#!/usr/bin/env bash
# Runs a media test of the Windows tree (EXE) under Wine with what it needs
# from this side: clips made now by GStreamer's tools (GALVORIN_CLIPS), and
# answers from the harness's sound server (GALVORIN_LISTEN): for each
# NAME.ask the test writes there, NAME.answer holds the server's streams.
#
# usage: media-run.sh EMULATOR EXE [ARGS...]
set -uo pipefail
emulator=$1
shift
[ -n "${GALVORIN_WINE_HARNESS:-}" ] && [ -f "$GALVORIN_WINE_HARNESS/env" ] || {
    echo "media-run: no Wine harness (GALVORIN_WINE_HARNESS)" >&2
    exit 125
}
work=$(mktemp -d) || exit 1
listener=
cleanup() {
    [ -n "$listener" ] && kill "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

clips=$work/clips
mkdir -p "$clips" "$work/listen"
gst() { gst-launch-1.0 -q "$@" >/dev/null || { echo "media-run: gst-launch-1.0 $*" >&2; exit 1; }; }
# One second of moving pictures, with a tone where there is sound.
moving="videotestsrc pattern=smpte horizontal-speed=2 num-buffers=30 ! video/x-raw,format=I420,width=160,height=120,framerate=30/1"
tone="audiotestsrc num-buffers=43 ! audioconvert"
# As a phone records: H.264 (High, 4:2:0, pictures out of order) and AAC.
gst qtmux name=m ! filesink location="$clips/phone.mp4" \
    $moving ! x264enc speed-preset=ultrafast bframes=2 ! m. $tone ! avenc_aac ! m.
# The same at 48 kHz, as most phones record their sound.
gst qtmux name=m ! filesink location="$clips/phone48.mp4" \
    $moving ! x264enc speed-preset=ultrafast bframes=2 ! m. \
    audiotestsrc num-buffers=47 ! audio/x-raw,rate=48000 ! audioconvert ! avenc_aac ! m.
gst webmmux name=m ! filesink location="$clips/video-sound.webm" \
    $moving ! vp8enc deadline=1 ! m. $tone ! vorbisenc ! m.
# White above black, standing still: which way up the pictures come.
gst videotestsrc pattern=white num-buffers=10 ! video/x-raw,format=I420,width=160,height=60,framerate=30/1 \
    ! videobox bottom=-60 fill=black ! vp8enc deadline=1 ! webmmux ! filesink location="$clips/halves.webm"
# A phone filming upright stores its pictures on their side and says so in
# the video track header's matrix (90 degrees clockwise): white on the left
# as stored, at the top once turned.
gst qtmux name=m ! filesink location="$clips/turned.mp4" \
    videotestsrc pattern=white num-buffers=30 ! video/x-raw,format=I420,width=80,height=120,framerate=30/1 \
    ! videobox right=-80 fill=black ! video/x-raw,format=I420 ! x264enc speed-preset=ultrafast bframes=2 ! m. \
    $tone ! avenc_aac ! m.
python3 - "$clips/turned.mp4" <<'PY' || { echo "media-run: cannot turn turned.mp4" >&2; exit 1; }
import struct, sys
path = sys.argv[1]
mp4 = bytearray(open(path, "rb").read())
at = mp4.find(b"tkhd")
while at >= 0:
    # Version 0: version and flags, 5 words, 8 reserved bytes, 4 half-words.
    matrix = at + 4 + 4 + 20 + 8 + 8
    if mp4[at + 4] == 0 and struct.unpack(">I", mp4[matrix + 36:matrix + 40])[0]:
        mp4[matrix:matrix + 36] = struct.pack(">9i", 0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000)
        open(path, "wb").write(mp4)
        sys.exit(0)
    at = mp4.find(b"tkhd", at + 4)
sys.exit(1)
PY
head -c 65536 /dev/urandom >"$clips/random.webm"
printf 'Not a clip.\r\n' >"$clips/notes.txt"

(
    . "$GALVORIN_WINE_HARNESS/env"
    while :; do
        for ask in "$work"/listen/*.ask; do
            [ -e "$ask" ] || continue
            name=${ask%.ask}
            pactl list sink-inputs >"$name.part" 2>&1
            mv "$name.part" "$name.answer"
            rm -f "$ask"
        done
        sleep 0.05
    done
) &
listener=$!

GALVORIN_CLIPS=$clips GALVORIN_LISTEN=$work/listen "$emulator" "$@"
