"""Writes the benchmark's clips.

  makeclip.py OUT [SECONDS] [WxH] [sound]   VP8 in WebM at 30 frames a second
                                            (640x360 unless told), with a
                                            Vorbis tone when "sound" is given
  makeclip.py OUT.ogg SECONDS beep          a Vorbis tone alone, in Ogg
  makeclip.py OUT.mp3 SECONDS mp3           an MP3 tone alone (made by LAME, with its delay and padding header)
  makeclip.py OUT.mp4 SECONDS WxH [sound] h264
                                            H.264 with an AAC tone in MP4, as
                                            a phone records a clip
  makeclip.py OUT.jpg 0 WxH jpeg            one still picture, JPEG
  makeclip.py OUT.png 0 WxH png             one still picture, PNG (RGB, written
                                            row by row, so any size fits)

The centre of the first frame is green, of the last blue, of all others red,
so a watcher outside the program can tell from one pixel when a round of the
clip starts and ends. The rest moves (a sliding ramp and a band of noise) so
the decoder has real work.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

W, H, FPS = 640, 360, 30
RATE = 44100
# (Y, U, V) of the centre block: green, red, blue.
GREEN, RED, BLUE = (145, 54, 34), (81, 90, 240), (41, 240, 110)


def frame(k, frames, noise):
    ramp = bytes(range(256)) * ((W + 512) // 256 + 1)
    centre = GREEN if k == 0 else BLUE if k == frames - 1 else RED
    bx0, bx1, by0, by1 = W // 4, 3 * W // 4, H // 4, 3 * H // 4
    rows = []
    for y in range(H):
        if y < 60:
            row = noise[(k * 7 + y) % len(noise)]
        else:
            off = (y + 4 * k) % 256
            row = ramp[off:off + W]
        if by0 <= y < by1:
            row = row[:bx0] + bytes([centre[0]]) * (bx1 - bx0) + row[bx1:]
        rows.append(row)
    plane_u, plane_v = [], []
    for y in range(H // 2):
        inside = by0 // 2 <= y < by1 // 2
        u = bytes([128]) * (W // 2)
        v = bytes([128]) * (W // 2)
        if inside:
            s, e = bx0 // 2, bx1 // 2
            u = u[:s] + bytes([centre[1]]) * (e - s) + u[e:]
            v = v[:s] + bytes([centre[2]]) * (e - s) + v[e:]
        plane_u.append(u)
        plane_v.append(v)
    return b"FRAME\n" + b"".join(rows) + b"".join(plane_u) + b"".join(plane_v)


def tone(seconds, into, encoder=("vorbisenc",), rate=RATE):
    """gst-launch elements for a tone of exactly SECONDS (Vorbis unless told), ending in INTO."""
    per = rate // 100
    return ["audiotestsrc", "wave=sine", "freq=880", "volume=0.3", "samplesperbuffer=%d" % per,
            "num-buffers=%d" % round(seconds * 100), "!", "audio/x-raw,rate=%d,channels=2" % rate, "!",
            "audioconvert", "!", *encoder, "!", into]


def still(out, kind):
    """One picture of W x H: a diagonal ramp, the centre block green."""
    if kind == "jpeg":
        subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=1", "pattern=smpte", "!",
                        "video/x-raw,width=%d,height=%d,format=I420" % (W, H), "!", "jpegenc", "quality=90", "!",
                        "filesink", "location=" + out], check=True)
        return
    ramp = bytes(v % 256 for v in range(W * 3 + 768))
    comp = zlib.compressobj(1)
    chunks = []
    for y in range(H):
        chunks.append(comp.compress(b"\0" + ramp[(y * 3) % 768:(y * 3) % 768 + W * 3]))
    chunks.append(comp.flush())

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", b"".join(chunks)))
        f.write(chunk(b"IEND", b""))


def main():
    global W, H
    out = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    extra = sys.argv[3:]
    if "beep" in extra:
        subprocess.run(["gst-launch-1.0", "-q", *tone(seconds, "oggmux"), "!", "filesink", "location=" + out],
                       check=True)
        return
    if "mp3" in extra:
        # LAME itself, as most MP3s are made: its header gives the encoder's
        # delay and padding, which the decoder then trims.
        wav = out + ".wav"
        subprocess.run(["gst-launch-1.0", "-q", *tone(seconds, "wavenc", ("identity",)), "!", "filesink",
                        "location=" + wav], check=True)
        subprocess.run(["lame", "--quiet", "-b", "192", wav, out], check=True)
        os.remove(wav)
        return
    for e in extra:
        if "x" in e:
            W, H = (int(v) for v in e.split("x"))
    if "jpeg" in extra or "png" in extra:
        still(out, "jpeg" if "jpeg" in extra else "png")
        return
    sound = "sound" in extra
    h264 = "h264" in extra
    frames = int(seconds * FPS)
    noise = [os.urandom(W) for _ in range(97)]
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "clip.y4m")
        with open(raw, "wb") as f:
            f.write(b"YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n" % (W, H, FPS))
            for k in range(frames):
                f.write(frame(k, frames, noise))
        bitrate = 1500000 * W * H // (640 * 360)
        if h264:
            # A phone's clip: H.264 Main, a key frame a second, AAC at 48 kHz.
            cmd = ["gst-launch-1.0", "-q", "mp4mux", "name=mux", "!", "filesink", "location=" + out,
                   "filesrc", "location=" + raw, "!", "y4mdec", "!",
                   "x264enc", "speed-preset=veryfast", "bitrate=%d" % (bitrate // 1000), "key-int-max=30", "!",
                   "video/x-h264,profile=main", "!", "h264parse", "!", "mux."]
            if sound:
                cmd += tone(seconds, "mux.", ("avenc_aac", "bitrate=128000", "!", "aacparse"), 48000)
        else:
            cmd = ["gst-launch-1.0", "-q", "webmmux", "name=mux", "!", "filesink", "location=" + out,
                   "filesrc", "location=" + raw, "!", "y4mdec", "!",
                   "vp8enc", "deadline=1", "target-bitrate=%d" % bitrate, "keyframe-max-dist=30", "!", "mux."]
            if sound:
                cmd += tone(seconds, "mux.")
        subprocess.run(cmd, check=True)


if __name__ == "__main__":
    main()
