#!/usr/bin/python3
"""Measures Galvorin against its baselines and prints one table.

Every run gets its own fresh Xvfb; the programs are run in turn (A B A B ...)
within each round. Windows are watched from the X server's side by
bench_xwatch; memory, CPU and context switches come from /proc.
Called by bench/run.sh, which builds what it needs first.
"""
import argparse
import array
import datetime
import glob
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

FRAME_NS = 1e9 / 30  # the clip's frame period
LOGS = "/tmp/galvorin-bench-logs"  # what the programs of the loop rows print
PROBE = ("207", "180")  # inside the clip's centre block, in both players
ALARM_DELAY_MS = 1500
VIDEO_AREA = ("0", "0", "415", "328")  # the window's video area, in both players
FIT_1080 = "415x233"  # a 16:9 frame fitted into that area
RATE = 44100  # the null sink's rate


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


class Xvfb:
    """A fresh virtual display on a free number, gone when the block ends."""

    def __enter__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


class PulseNull:
    """A private PulseAudio with only a null sink, gone when the block ends.
    Programs given env() play into it."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="galvorin-bench-pulse-")
        self.socket = os.path.join(self.dir, "native")
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        self.conf = os.path.join(self.dir, "client.conf")
        with open(self.conf, "w") as f:
            f.write("autospawn = no\n")
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=self.dir, PULSE_RUNTIME_PATH=self.dir)
        for k in ("PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(k, None)
        self.proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--system=false", "-n", "--file=/dev/null", "--exit-idle-time=-1",
             "--disallow-exit", "--use-pid-file=false", "--realtime=false", "--high-priority=false",
             "--log-target=stderr", "--log-level=error",
             "--load=module-null-sink sink_name=bench_null",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + 15
        while subprocess.run(["pactl", "info"], env=self.env(os.environ), capture_output=True).returncode != 0:
            if time.time() > end or self.proc.poll() is not None:
                self.__exit__()
                raise RuntimeError("the private PulseAudio did not start")
            time.sleep(0.1)
        return self

    def env(self, base):
        return dict(base, PULSE_SERVER="unix:" + self.socket, PULSE_CLIENTCONFIG=self.conf)

    def streams(self):
        """How many streams play into the null sink now."""
        out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.env(os.environ),
                             capture_output=True, text=True).stdout
        return len([l for l in out.splitlines() if l.strip()])

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Watched:
    """A program started by bench_xwatch, its events read as they come."""

    def __init__(self, xwatch, cmd, display, seconds, cwd, probe=False, pulse=None, log=None, hash=False):
        args = [xwatch, "--seconds", str(seconds)]
        if probe:
            args += ["--probe", *PROBE]
        if hash:
            args += ["--hash", *VIDEO_AREA]
        env = dict(os.environ, DISPLAY=display)
        if pulse:
            env = pulse.env(env)
        env.pop("QT_QPA_PLATFORM", None)
        self.log = open(log, "w") if log else subprocess.DEVNULL
        self.proc = subprocess.Popen(args + ["--"] + cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                     stderr=self.log, text=True)
        self.events = []  # (name, ns, rest)
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.pid = int(self.wait_for("pid")[1])
        self.exec_ns = self.wait_for("exec")[1]

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if len(parts) < 2 or parts[0] not in ("pid", "exec", "map", "paint", "color", "frame", "mark", "returned",
                                                         "end"):
                continue
            with self.lock:
                self.events.append((parts[0], int(parts[1]), parts[2:]))
                self.lock.notify_all()

    def wait_for(self, name, timeout=30):
        end = time.time() + timeout
        with self.lock:
            while True:
                for ev in self.events:
                    if ev[0] == name:
                        return ev
                left = end - time.time()
                if left <= 0:
                    raise RuntimeError("no '%s' from %s" % (name, self.proc.args))
                self.lock.wait(left)

    def first(self, name):
        with self.lock:
            return next((e for e in self.events if e[0] == name), None)

    def sleep_until(self, ns):
        left = (ns - now_ns()) / 1e9
        if left > 0:
            time.sleep(left)

    def alive(self):
        return self.proc.poll() is None and os.path.exists("/proc/%d" % self.pid)

    def stop(self):
        if self.alive():
            try:
                os.kill(self.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.finish()

    def finish(self):
        self.proc.wait()
        self.reader.join()
        if self.log is not subprocess.DEVNULL:
            self.log.close()


def tasks(pid):
    return glob.glob("/proc/%d/task/*" % pid)


def cpu_ns(pid):
    """CPU time of all the process's threads, from their schedstat (ns)."""
    total = 0
    for t in tasks(pid):
        try:
            with open(t + "/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def cpu_ticks_ms(pid):
    """utime + stime from /proc/PID/stat, in ms (clock-tick resolution)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def ctxt_switches(pid):
    total = 0
    for t in tasks(pid):
        try:
            with open(t + "/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def proc_kb(pid, file, field):
    """A "Field:   N kB" line of /proc/PID/FILE, in KiB."""
    with open("/proc/%d/%s" % (pid, file)) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no %s in /proc/%d/%s" % (field, pid, file))


def pss_kb(pid):
    return proc_kb(pid, "smaps_rollup", "Pss")


def rss_kb(pid):
    return proc_kb(pid, "status", "VmRSS")


def media_mapped(pid):
    """Whether GStreamer, Qt Multimedia or the program's media module is mapped."""
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    return any(lib in maps for lib in ("libQt6Multimedia", "libgst", "/galvorin/media.so"))


def xdo(display, *args):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True).stdout


def remaining_drawn(display, window):
    """Whether dark text is drawn where the window shows the minutes left."""
    data = subprocess.run(["xwd", "-silent", "-display", display, "-id", window], capture_output=True,
                          check=True).stdout
    head = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order, bpp, stride, ncolors = (
        head[0], head[4], head[5], head[7], head[11], head[12], head[19])
    if bpp != 32:
        return False
    pixels = data[header_size + 12 * ncolors:]
    order = "<" if byte_order == 0 else ">"
    for y in range(50, min(80, height)):
        for x in range(32, min(332, width)):
            (p,) = struct.unpack_from(order + "I", pixels, y * stride + 4 * x)
            if ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 150:
                return True
    return False


class Figures:
    def __init__(self):
        self.values = {}

    def add(self, key, value):
        self.values.setdefault(key, []).append(value)

    def get(self, key):
        return self.values.get(key, [])


def startup_round(fig, b, startdir):
    for name, cmd in (("galvorin", [b.galvorin]), ("floor", [b.floor]), ("floor-layout", [b.floor_layout])):
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd, x.display, 3, startdir)
            w.sleep_until(w.exec_ns + 2_000_000_000)
            fig.add(("pss", name), pss_kb(w.pid) / 1024)
            fig.add(("rss", name), rss_kb(w.pid) / 1024)
            if name == "galvorin":
                fig.add(("gst", name), media_mapped(w.pid))
            paint = w.first("paint")
            w.finish()
            if paint:
                fig.add(("paint", name), (paint[1] - w.exec_ns) / 1e6)


def callgrind_instructions(cmd, display, cwd, tmp):
    """Instructions from exec to the end of the first paint, counted by callgrind."""
    out = os.path.join(tmp, "callgrind.out")
    for f in glob.glob(out + "*"):
        os.remove(f)
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                             "--dump-after=QWidgetRepaintManager::paintAndFlush*"] + cmd,
                            cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = out + ".1"
    end = time.time() + 300
    size = -1
    while time.time() < end:
        if os.path.exists(first) and os.path.getsize(first) == size and size > 0:
            break
        size = os.path.getsize(first) if os.path.exists(first) else -1
        time.sleep(0.5)
    proc.kill()
    proc.wait()
    with open(first) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise RuntimeError("no count in " + first)


def callgrind_round(fig, b, startdir, tmp):
    for name, cmd in (("galvorin", [b.galvorin]), ("floor", [b.floor]), ("floor-layout", [b.floor_layout])):
        with Xvfb() as x:
            fig.add(("instr", name), callgrind_instructions(cmd, x.display, startdir, tmp) / 1e6)


def start_count(display, pid, minutes):
    win = xdo(display, "search", "--sync", "--onlyvisible", "--pid", str(pid), "--name", "Galvorin").split()[0]
    xdo(display, "mousemove", "--window", win, "52", "27", "click", "1")
    xdo(display, "key", "ctrl+a", "BackSpace")
    xdo(display, "type", minutes)
    xdo(display, "mousemove", "--window", win, "45", "348", "click", "1")
    xdo(display, "mousemove", "--window", win, "400", "300")
    time.sleep(0.5)
    return win


def count_round(fig, b, startdir, seconds):
    """galvorin counting, the floor idle and the driver on 1 s ticks, side by side."""
    xs = [Xvfb() for _ in range(3)]
    for x in xs:
        x.__enter__()
    try:
        runs = {
            "galvorin": Watched(b.xwatch, [b.galvorin], xs[0].display, seconds + 30, startdir),
            "floor": Watched(b.xwatch, [b.floor], xs[1].display, seconds + 30, startdir),
            "short": Watched(b.xwatch, [b.driver, "count", "1000"], xs[2].display, seconds + 30, startdir),
        }
        for w in runs.values():
            w.wait_for("paint")
        win = start_count(xs[0].display, runs["galvorin"].pid, "5")
        counting = remaining_drawn(xs[0].display, win)
        time.sleep(2)
        before = {k: (ctxt_switches(w.pid), cpu_ns(w.pid), cpu_ticks_ms(w.pid)) for k, w in runs.items()}
        t0 = now_ns()
        time.sleep(seconds)
        after = {k: (ctxt_switches(w.pid), cpu_ns(w.pid), cpu_ticks_ms(w.pid)) for k, w in runs.items()}
        minutes = (now_ns() - t0) / 60e9
        still = media_mapped(runs["galvorin"].pid)
        for k in runs:
            fig.add(("csw", k), (after[k][0] - before[k][0]) / minutes)
            fig.add(("cpu", k), (after[k][1] - before[k][1]) / 1e6 / minutes)
            fig.add(("cputicks", k), (after[k][2] - before[k][2]) / minutes)
        fig.add(("counting", "galvorin"), counting and not still)
        for w in runs.values():
            os.kill(w.pid, signal.SIGTERM)
            w.finish()
    finally:
        for x in xs:
            x.__exit__()


def alarm_round(fig, b, startdir, clip, seconds, pulse):
    progs = (("galvorin", [b.driver, "alarm", str(ALARM_DELAY_MS)]),
             ("player", [b.player, clip, str(ALARM_DELAY_MS), "warm"]),
             ("player-cold", [b.player, clip, str(ALARM_DELAY_MS), "cold"]),
             ("player-cold-open", [b.player, clip, str(ALARM_DELAY_MS), "cold-open"]),
             ("player-cold-init", [b.player, clip, str(ALARM_DELAY_MS), "cold-init"]))
    for name, cmd in progs:
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd, x.display, seconds, startdir, probe=True, pulse=pulse)
            mark = w.wait_for("mark")[1]
            w.sleep_until(mark + 2_000_000_000)
            c0, t0 = cpu_ns(w.pid), now_ns()
            w.sleep_until(mark + int((seconds - 2.5) * 1e9))
            c1, t1 = cpu_ns(w.pid), now_ns()
            w.finish()
            fig.add(("playcpu", name), (c1 - c0) / (t1 - t0) * 100)
            colours = [(e[1], e[2][0]) for e in w.events if e[0] == "color" and e[1] > mark]
            first = next((t for t, c in colours if c in ("green", "red", "blue")), None)
            returned = w.first("returned")
            if returned:
                fig.add(("handler", name), (returned[1] - mark) / 1e6)
            if first:
                fig.add(("frame", name), (first - mark) / 1e6)
            for (t_a, c_a), (t_b, c_b) in zip(colours, colours[1:]):
                if c_a == "blue" and c_b == "green":
                    fig.add(("gap", name), (t_b - t_a - FRAME_NS) / 1e6)


def greens(w, after):
    with w.lock:
        return sum(1 for e in w.events if e[0] == "color" and e[1] > after and e[2][0] == "green")


LOOPERS = (("galvorin", lambda b, clip: [b.driver, "alarm", str(ALARM_DELAY_MS)]),
           ("player", lambda b, clip: [b.player, clip, str(ALARM_DELAY_MS), "warm"]),
           ("player-ximage", lambda b, clip: [b.player, clip, str(ALARM_DELAY_MS), "warm", "ximagesink"]))


def loop_round(fig, b, clips, seconds, pulse):
    """The real unit ringing each 1 s clip and the bare loops of it, side by side."""
    for kind, (clip, startdir) in clips.items():
        def shown(k, w, t0, t1, kind=kind):
            if kind == "av" and k != "player-ximage":
                fig.add(("loopgreens", k), greens(w, t0) / ((t1 - t0) / 1e9) * 60)
        side_by_side_cpu(fig, "loopcpu-" + kind, LOOPERS, b, clip, startdir, seconds, pulse, each=shown)


def seams(w, after, nexts=("green",)):
    """Seams as shown: from a round's blue last frame to the next picture of a
    class in NEXTS (the next round's green first frame, unless told)."""
    with w.lock:
        colours = [(e[1], e[2][0]) for e in w.events if e[0] == "color" and e[1] > after]
    return [(t_b - t_a) / 1e6 for (t_a, c_a), (t_b, c_b) in zip(colours, colours[1:])
            if c_a == "blue" and c_b in nexts], colours


def seam_round(fig, b, clip, startdir, pulse, count, key="seam", nexts=("green",)):
    """The last frame of a round to the first of the next, as shown."""
    for name, cmd in LOOPERS[:2]:
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd(b, clip), x.display, ALARM_DELAY_MS / 1e3 + count * 1.2 + 6, startdir,
                        probe=True, pulse=pulse)
            mark = w.wait_for("mark")[1]
            while len(seams(w, mark, nexts)[0]) < count and w.alive():
                time.sleep(0.2)
            w.stop()
            got, colours = seams(w, mark, nexts)
            for v in got[:count]:
                fig.add((key, name), v)
            # Rounds that ended without a blue frame followed by a green one.
            rounds = sum(1 for t, c in colours if c == "green")
            fig.add((key + "rounds", name), rounds)
            fig.add((key + "lasts", name), sum(1 for t, c in colours if c == "blue"))


def memory_run(fig, b, clip, startdir, pulse, marks):
    """Resident memory of the ringing program and of the bare loop after so many rounds."""
    xs = [Xvfb() for _ in LOOPERS[:2]]
    for x in xs:
        x.__enter__()
    try:
        runs = {name: Watched(b.xwatch, cmd(b, clip), x.display, marks[-1] * 1.6 + 60, startdir, probe=True,
                              pulse=pulse)
                for (name, cmd), x in zip(LOOPERS[:2], xs)}
        start = {k: w.wait_for("mark")[1] for k, w in runs.items()}
        left = {k: list(marks) for k in runs}
        shown = 0
        while any(left.values()):
            if now_ns() > shown + 60e9:
                shown = now_ns()
                print(", ".join("%s %d rounds" % (k, greens(w, start[k])) for k, w in runs.items()), file=sys.stderr)
            for k, w in runs.items():
                if left[k] and w.alive() and greens(w, start[k]) >= left[k][0]:
                    fig.add(("rss%d" % left[k][0], k), rss_kb(w.pid))
                    print("%s: %d rounds, resident %d KiB" % (k, left[k][0], rss_kb(w.pid)), file=sys.stderr)
                    left[k].pop(0)
                elif not w.alive():
                    print("%s ended after %d rounds" % (k, greens(w, start[k])), file=sys.stderr)
                    left[k] = []
            time.sleep(0.2)
        for w in runs.values():
            w.stop()
    finally:
        for x in xs:
            x.__exit__()

class Recorder:
    """The null sink's monitor, recorded by parec as the sink plays it. Each
    read is stamped as it arrives; the least delayed read ties the sink's
    samples to the clock, so a sample's time is known to within the monitor's
    own latency (late, never early)."""

    def __init__(self, pulse):
        self.proc = subprocess.Popen(
            ["parec", "-d", "bench_null.monitor", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
             "--latency-msec=5"], env=pulse.env(os.environ), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = bytearray()
        self.offset = None  # ns of sample frame 0
        self.got = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.got.wait(10):
            raise RuntimeError("parec recorded nothing")

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 65536)
            t = now_ns()
            if not chunk:
                break
            self.data += chunk
            start = t - len(self.data) // 4 / RATE * 1e9
            self.offset = start if self.offset is None else min(self.offset, start)
            self.got.set()

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.reader.join()
        self.samples = array.array("h", bytes(self.data[:len(self.data) // 4 * 4]))
        if sys.byteorder != "little":
            self.samples.byteswap()

    def time_of(self, frame):
        return self.offset + frame / RATE * 1e9

    def first_sound(self, level=64):
        """The first sample frame of either channel above LEVEL, or None."""
        return next((i // 2 for i, v in enumerate(self.samples) if v > level or v < -level), None)

    def silences(self, level=8, least=RATE // 2000):
        """Runs of at least LEAST frames with both channels within LEVEL of
        zero, between the first and the last sound: [(start frame, frames)].
        Half a millisecond at least: the tone's own zero crossings are shorter."""
        first = self.first_sound()
        if first is None:
            return []
        runs, start, a = [], None, self.samples
        last = first
        for i in range(first, len(a) // 2):
            quiet = -level <= a[2 * i] <= level and -level <= a[2 * i + 1] <= level
            if quiet and start is None:
                start = i
            elif not quiet:
                if start is not None and i - start >= least:
                    runs.append((start, i - start))
                start = None
                last = i
        return [r for r in runs if r[0] < last]


def hwm_kb(pid):
    return proc_kb(pid, "status", "VmHWM")


def watch_peak(w, until_ns, limit_kb):
    """Peak resident memory (VmHWM) of W until UNTIL_NS; ends it if it goes
    over LIMIT_KB, so a runaway load cannot take the machine's memory."""
    peak, killed = 0, False
    while now_ns() < until_ns and w.alive():
        try:
            peak = max(peak, hwm_kb(w.pid))
        except (OSError, RuntimeError):
            break
        if peak > limit_kb:
            killed = True
            break
        time.sleep(0.05)
    return peak, killed, w.alive()


def driver_cmd(b, clip):
    return [b.driver, "alarm", str(ALARM_DELAY_MS)]


def player_cmd(mode, *extra):
    return lambda b, clip: [b.player, clip, str(ALARM_DELAY_MS), mode, *extra]


MP4_PLAYERS = (("galvorin", driver_cmd), ("player-cold-init", player_cmd("cold-init")))


def mp4_round(fig, b, clips):
    """The alarm ringing an H.264/AAC MP4: its first picture, when the picture
    first changes, how many pictures its first second shows, and when sound
    reaches the sink; the bare player built at the tick alike. Each program
    alone, on its own Xvfb and its own PulseAudio."""
    for size, (clip, startdir) in clips.items():
        for name, cmd in MP4_PLAYERS:
            with PulseNull() as pulse, Xvfb() as x:
                rec = Recorder(pulse)
                w = Watched(b.xwatch, cmd(b, clip), x.display, ALARM_DELAY_MS / 1e3 + 8, startdir, probe=True,
                            hash=True, pulse=pulse, log=os.path.join(LOGS, "mp4-%s-%s.log" % (size, name)))
                mark = w.wait_for("mark")[1]
                w.sleep_until(mark + 5_000_000_000)
                rec.stop()
                w.stop()
            k = lambda what: "mp4%s-%s" % (what, size)
            colours = [(e[1], e[2][0]) for e in w.events if e[0] == "color" and e[1] > mark]
            first = next((t for t, c in colours if c in ("green", "red", "blue")), None)
            if first is None:
                fig.add((k("nopicture"), name), 1)
                continue
            fig.add((k("frame"), name), (first - mark) / 1e6)
            frames = [(e[1], e[2][0]) for e in w.events if e[0] == "frame" and e[1] > mark]
            shown = [h for t, h in frames if t <= first]
            h0 = shown[-1] if shown else None
            change = next((t for t, h in frames if t > first and h != h0), None)
            if change is None:
                fig.add((k("nochange"), name), 1)
            else:
                fig.add((k("change"), name), (change - first) / 1e6)
            fig.add((k("distinct"), name), len({h for t, h in frames if first <= t < first + 1_000_000_000}))
            sound = rec.first_sound()
            if sound is None:
                fig.add((k("nosound"), name), 1)
            else:
                fig.add((k("sound"), name), (rec.time_of(sound) - first) / 1e6)


def mp3_round(fig, b, clip, startdir, seconds):
    """The silences the sink plays between rounds of an MP3 tone, the alarm
    ringing it and the bare loop alike, each alone on its own PulseAudio."""
    for name, cmd in LOOPERS[:2]:
        with PulseNull() as pulse, Xvfb() as x:
            rec = Recorder(pulse)
            w = Watched(b.xwatch, cmd(b, clip), x.display, ALARM_DELAY_MS / 1e3 + seconds + 5, startdir,
                        pulse=pulse, log=os.path.join(LOGS, "mp3-%s.log" % name))
            mark = w.wait_for("mark")[1]
            w.sleep_until(mark + int(seconds * 1e9))
            rec.stop()
            w.stop()
        runs = rec.silences()
        first = rec.first_sound()
        heard = 0 if first is None else (len(rec.samples) // 2 - first) / RATE
        ms = [n / RATE * 1e3 for _, n in runs]
        fig.add(("mp3longest", name), max(ms) if ms else 0.0)
        for v in ms:
            fig.add(("mp3silence", name), v)
        fig.add(("mp3heard", name), heard)


def side_by_side_cpu(fig, key, progs, b, clip, startdir, seconds, pulse, warmup=5, each=None):
    """CPU of programs ringing CLIP side by side, each on its own Xvfb, over
    SECONDS from WARMUP s after the last of them reached its tick; EACH(name,
    run, t0, t1), if given, reads more of a run that lasted to the end."""
    xs = [Xvfb() for _ in progs]
    for x in xs:
        x.__enter__()
    try:
        runs = {name: Watched(b.xwatch, cmd(b, clip), x.display, warmup + seconds + 30, startdir, probe=True,
                              pulse=pulse, log=os.path.join(LOGS, "%s-%s.log" % (key, name)))
                for (name, cmd), x in zip(progs, xs)}
        marks = {k: w.wait_for("mark")[1] for k, w in runs.items()}
        runs["galvorin"].sleep_until(max(marks.values()) + warmup * 1_000_000_000)
        t0 = now_ns()
        before = {k: cpu_ns(w.pid) for k, w in runs.items()}
        time.sleep(seconds / 2)
        fig.add(("streams", key), pulse.streams())
        time.sleep(seconds / 2)
        after = {k: cpu_ns(w.pid) for k, w in runs.items()}
        t1 = now_ns()
        for k, w in runs.items():
            if not w.alive():
                print("%s ended early in the %s run; see %s" % (k, key, LOGS), file=sys.stderr)
                continue
            fig.add((key, k), (after[k] - before[k]) / (t1 - t0) * 100)
            if each:
                each(k, w, t0, t1)
        for w in runs.values():
            w.stop()
    finally:
        for x in xs:
            x.__exit__()


HD_LOOPERS = (("galvorin", driver_cmd), ("player-scaled", player_cmd("warm", "scaled=" + FIT_1080)),
              ("player", player_cmd("warm")))
STILL_LOOPERS = (("galvorin", driver_cmd), ("player", player_cmd("warm")))
PEAK_LIMIT_KB = 8 << 20  # 8 GiB: a run past this is ended and reported as such


def peak_round(fig, b, clip, startdir, pulse, seconds):
    """Peak resident memory of the alarm ringing a huge picture, and of the
    bare player showing it, each alone on its own Xvfb."""
    for name, cmd in STILL_LOOPERS:
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd(b, clip), x.display, ALARM_DELAY_MS / 1e3 + seconds + 5, startdir, hash=True,
                        pulse=pulse, log=os.path.join(LOGS, "png-%s.log" % name))
            mark = w.wait_for("mark", timeout=60)[1]
            peak, killed, alive = watch_peak(w, mark + int(seconds * 1e9), PEAK_LIMIT_KB)
            w.stop()
        fig.add(("pngpeak", name), peak / 1024)
        fig.add(("pngstate", name), "ended at the limit" if killed else "running" if alive else "gone")
        fig.add(("pngshown", name), any(e[0] == "frame" and e[1] > mark for e in w.events))


def list_round(fig, b, startdirs, seconds):
    """Peak resident memory of the real program starting beside a huge
    list.ini, against the same start beside a one-line one."""
    for name, startdir in startdirs:
        with Xvfb() as x:
            w = Watched(b.xwatch, [b.galvorin], x.display, seconds + 5, startdir,
                        log=os.path.join(LOGS, "list-%s.log" % name))
            peak, killed, alive = watch_peak(w, w.exec_ns + int(seconds * 1e9), PEAK_LIMIT_KB)
            painted = w.first("paint") is not None
            w.stop()
        fig.add(("listpeak", name), peak / 1024)
        fig.add(("liststate", name), "%s, %s" % ("painted" if painted else "no window painted",
                                                 "ended at the limit" if killed else "running" if alive else "gone"))


def anchor_round(fig, b, interval, ticks):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([b.driver, "anchor", str(interval), str(ticks)], env=env, capture_output=True,
                         text=True, check=True).stdout
    for line in out.splitlines():
        k, v = line.split()
        fig.add((k, "galvorin"), float(v))


def fmt(vals, unit, digits):
    if not vals:
        return "n/a", "n/a", None
    med = statistics.median(vals)
    return ("%.*f %s" % (digits, med, unit), "%.*f–%.*f" % (digits, min(vals), digits, max(vals)), med)


def table(fig, args):
    rows = []
    args = argparse.Namespace(**vars(args))
    args.only = set(args.only.split(","))

    def row(label, key, prog, base, unit, digits, goal, diff=False, ratio_digits=2):
        med_s, rng, med = fmt(fig.get((key, prog)), unit, digits)
        ratio = ""
        if base:
            bmed = statistics.median(fig.get((key, base))) if fig.get((key, base)) else None
            bs, brng, _ = fmt(fig.get((key, base)), unit, digits)
            if med is not None and bmed is not None and (diff or bmed == 0):
                ratio = "%+.*f" % (digits, med - bmed)
            elif med is not None and bmed:
                ratio = "%.*f×" % (ratio_digits, med / bmed)
            rows.append((label, "%s (%s)" % (med_s, rng), "%s: %s (%s)" % (base, bs, brng), ratio, goal))
        else:
            rows.append((label, "%s (%s)" % (med_s, rng), "—", ratio, goal))

    if "startup" in args.only or "callgrind" in args.only:
        for base, what in (("floor", "the least window"), ("floor-layout", "the layout floor")):
            row("exec to first painted window, against %s" % what, "paint", "galvorin", base, "ms", 1,
                "(reference)" if base == "floor" else "", ratio_digits=3)
            row("Pss 2 s after start, against %s" % what, "pss", "galvorin", base, "MiB", 2,
                "(reference)" if base == "floor" else "", ratio_digits=3)
            row("resident 2 s after start, against %s" % what, "rss", "galvorin", base, "MiB", 2,
                "(reference)" if base == "floor" else "≤ 1.02×", ratio_digits=3)
            row("instructions exec → end of first paint (callgrind), against %s" % what, "instr", "galvorin",
                base, "M", 2, "(reference)" if base == "floor" else "≤ 1.00×", ratio_digits=3)
    if "count" in args.only:
        row("context switches/min, counting (60 s ticks)", "csw", "galvorin", "floor", "", 0,
            "≤ floor + ticks' own", diff=True)
        row("context switches/min, 1 s ticks (driver)", "csw", "short", "floor", "", 0, "(what ticks cost)",
            diff=True)
        row("CPU ms/min, counting (schedstat)", "cpu", "galvorin", "floor", "ms", 2, "≤ floor + 1 ms", diff=True)
        row("CPU ms/min, counting (/proc/PID/stat)", "cputicks", "galvorin", "floor", "ms", 1, "(10 ms ticks)",
            diff=True)
        row("CPU ms/min, 1 s ticks (driver)", "cpu", "short", "floor", "ms", 2, "(what ticks cost)", diff=True)
    if "alarm" in args.only:
        # The timer maps nothing of GStreamer before its first Open, so the
        # player that does the same job starts GStreamer at the tick too.
        row("alarm tick to first frame, against the player that starts GStreamer and builds its pipeline at "
            "the tick, prerolled before PLAYING", "frame", "galvorin", "player-cold-init", "ms", 1, "≤ 1.15×")
        row("  same, against the player built at the tick (GStreamer started at its start)", "frame", "galvorin",
            "player-cold", "ms", 1, "(reference)")
        row("  same, against the player built at the tick and prerolled before PLAYING", "frame", "galvorin",
            "player-cold-open", "ms", 1, "(reference)")
        row("  same, against the player built at start", "frame", "galvorin", "player", "ms", 1, "(reference)")
        row("  of which the alarm tick's handler (Open, Play)", "handler", "galvorin", None, "ms", 1,
            "(reference)")
        row("gap between rounds of the 3 s clip, less one frame period", "gap", "galvorin", None, "ms", 1,
            "(reference)")
        row("  bare player's own", "gap", "player", None, "ms", 1, "(reference)")
        row("CPU while the 3 s 640×360 video plays (% of a core)", "playcpu", "galvorin", "player", "%", 1,
            "(reference)")
    if "loop" in args.only:
        row("CPU while a 1 s 320×240 VP8 clip with sound loops (% of a core)", "loopcpu-av", "galvorin",
            "player", "%", 2, "≤ 1.2×")
        row("  same, against playbin + ximagesink", "loopcpu-av", "galvorin", "player-ximage", "%", 2,
            "(reference)")
        row("  rounds a minute seen from the X server", "loopgreens", "galvorin", "player", "", 1, "(reference)")
        row("CPU while a 1 s Vorbis clip loops (% of a core)", "loopcpu-beep", "galvorin", "player", "%", 2,
            "≤ 1.2×")
        row("  same, against the player without its window (ximagesink, unused)", "loopcpu-beep", "galvorin",
            "player-ximage", "%", 2, "(reference)")
    if "memory" in args.only:
        a, z = args.memory_rounds
        row("resident after %d rounds of the 1 s clip" % a, "rss%d" % a, "galvorin", "player", "KiB", 0,
            "(reference)")
        row("resident after %d rounds" % z, "rss%d" % z, "galvorin", "player", "KiB", 0, "(reference)")
        for prog in ("galvorin", "player"):
            pairs = list(zip(fig.get(("rss%d" % a, prog)), fig.get(("rss%d" % z, prog))))
            for x, y in pairs:
                fig.add(("growth", prog), y - x)
        row("  growth from %d to %d rounds" % (a, z), "growth", "galvorin", "player", "KiB", 0, "≤ 256 KiB",
            diff=True)
    if "seam" in args.only:
        row("seam: last frame of a round to the first of the next, 1 s clip", "seam", "galvorin", "player",
            "ms", 1, "%.1f ± 5 ms" % (FRAME_NS / 1e6))

    if "mp4" in args.only:
        for size in ("720p", "1080p"):
            k = lambda what: "mp4%s-%s" % (what, size)
            row("%s H.264/AAC MP4: alarm tick to first picture, against the player that starts GStreamer and "
                "builds its pipeline at the tick" % size, k("frame"), "galvorin", "player-cold-init", "ms", 1,
                "≤ 1.15×")
            row("  first picture to the first change of picture", k("change"), "galvorin", "player-cold-init", "ms",
                1, "≤ 100 ms")
            row("  distinct pictures in the first second (30 a second in the clip)", k("distinct"), "galvorin",
                "player-cold-init", "", 0, "≥ 20")
            row("  first picture to the first sound on the null sink", k("sound"), "galvorin", "player-cold-init",
                "ms", 1, "≤ 1000 ms", diff=True)
    if "shortseam" in args.only:
        for prog in ("galvorin", "player"):
            if fig.get(("shortseam", prog)):
                fig.add(("shortseammax", prog), max(fig.get(("shortseam", prog))))
        row("0.3 s clip with sound: last picture of a round to the first of the next", "shortseam", "galvorin",
            "player", "ms", 1, "≤ 100 ms (longest)")
        row("  the longest of them", "shortseammax", "galvorin", "player", "ms", 1, "≤ 100 ms")
    if "mp3seam" in args.only:
        row("1 s MP3 tone: silences on the null sink after the first sound (runs ≥ 0.5 ms)", "mp3silence",
            "galvorin", "player", "ms", 2, "(each)", diff=True)
        row("  the longest silence in a run", "mp3longest", "galvorin", "player", "ms", 2, "≤ 10 ms", diff=True)
    if "hdloop" in args.only:
        row("CPU while a 3 s 1080p H.264/AAC MP4 loops, against playbin + videoconvert ! videoscale ! ximagesink "
            "at %s (%% of a core)" % FIT_1080, "hdcpu", "galvorin", "player-scaled", "%", 2, "≤ 1.05×")
        row("  same, against the bare player (appsink, painted by a widget)", "hdcpu", "galvorin", "player", "%", 2,
            "(reference)")
    if "jpeg" in args.only:
        row("CPU while a 4000×3000 JPEG rings (% of a core)", "jpegcpu", "galvorin", "player", "%", 2,
            "≤ 2 % (Galvorin)")
    if "bigpng" in args.only:
        row("peak resident memory while a 16000×16000 PNG rings", "pngpeak", "galvorin", "player", "MiB", 0,
            "≤ 512 MiB (Galvorin)")
    if "biglist" in args.only:
        row("peak resident memory in the first %g s, 3 GB sparse list.ini, against a one-line list.ini" %
            args.peak_seconds, "listpeak", "galvorin", "galvorin-one-line", "MiB", 1, "≤ 200 MiB (Galvorin)")

    head = ("figure", "Galvorin: median (min–max)", "baseline: median (min–max)", "ratio", "goal")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        lines.append("| " + " | ".join(r) + " |")
    notes = []
    if fig.get(("gst", "galvorin")):
        notes.append("Qt Multimedia, GStreamer or the media module mapped into galvorin 2 s after start: %s" %
                     ("yes" if any(fig.get(("gst", "galvorin"))) else "no"))
    if fig.get(("counting", "galvorin")):
        notes.append("real binary counting (minutes drawn, no media loaded) in every counting round: %s" %
                     ("yes" if all(fig.get(("counting", "galvorin"))) else "NO"))
    if fig.get(("csw", "short")) and fig.get(("csw", "floor")):
        floor_csw = statistics.median(fig.get(("csw", "floor")))
        floor_cpu = statistics.median(fig.get(("cpu", "floor")))
        notes.append("one tick costs about %.1f context switches and %.2f ms CPU "
                     "(driver on 1 s ticks, 60 a minute, less the floor)" % (
                         (statistics.median(fig.get(("csw", "short"))) - floor_csw) / 60,
                         (statistics.median(fig.get(("cpu", "short"))) - floor_cpu) / 60))
    if "alarm" in args.only:
        notes.append("loop gaps measured (3 s clip): %d (galvorin), %d (bare player)" % (
            len(fig.get(("gap", "galvorin"))), len(fig.get(("gap", "player")))))
    if "seam" in args.only:
        lo, hi = FRAME_NS / 1e6 - 5, FRAME_NS / 1e6 + 5
        for prog in ("galvorin", "player"):
            vals = fig.get(("seam", prog))
            notes.append("seams within %.1f–%.1f ms, %s: %d of %d (rounds seen: %s)" % (
                lo, hi, prog, sum(1 for v in vals if lo <= v <= hi), len(vals),
                ", ".join(str(v) for v in fig.get(("seamrounds", prog)))))
    if "mp4" in args.only:
        for size in ("720p", "1080p"):
            for prog in ("galvorin", "player-cold-init"):
                missing = ["%s %d" % (what, len(fig.get(("mp4%s-%s" % (what, size), prog))))
                           for what in ("nopicture", "nochange", "nosound")
                           if fig.get(("mp4%s-%s" % (what, size), prog))]
                if missing:
                    notes.append("%s MP4, %s: rounds with no picture / no change within 5 s of the tick / no "
                                 "sound: %s" % (size, prog, ", ".join(missing)))
    if "shortseam" in args.only:
        for prog in ("galvorin", "player"):
            vals = fig.get(("shortseam", prog))
            notes.append("0.3 s clip, %s: %d seams, %d within 100 ms (rounds' first pictures seen: %s; last "
                         "pictures seen: %s)" % (
                             prog, len(vals), sum(1 for v in vals if v <= 100),
                             ", ".join(str(v) for v in fig.get(("shortseamrounds", prog))),
                             ", ".join(str(v) for v in fig.get(("shortseamlasts", prog)))))
            notes.append("0.3 s clip, %s, the seams in order (ms): %s" % (prog, " ".join("%.0f" % v for v in vals)))
    if "mp3seam" in args.only:
        for prog in ("galvorin", "player"):
            notes.append("MP3, %s: %d silences over %s s of sound" % (
                prog, len(fig.get(("mp3silence", prog))), ", ".join("%.1f" % v for v in fig.get(("mp3heard", prog)))))
    for key, what in (("pngstate", "PNG"), ("pngshown", "PNG picture shown"), ("liststate", "3 GB list.ini")):
        for prog in ("galvorin", "player", "galvorin-one-line"):
            if fig.get((key, prog)):
                notes.append("%s, %s: %s" % (what, prog, "; ".join(str(v) for v in fig.get((key, prog)))))
    for key in ("hdcpu", "jpegcpu"):
        if fig.get(("streams", key)):
            notes.append("sound streams on the null sink halfway through the %s runs: %s" % (
                key, ", ".join(str(v) for v in fig.get(("streams", key)))))
    if "loop" in args.only:
        for kind in ("av", "beep"):
            notes.append("sound streams on the null sink halfway through the %s loops (3 programs): %s" % (
                kind, ", ".join(str(v) for v in fig.get(("streams", "loopcpu-" + kind)))))
    return "\n".join(lines), notes


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--count-rounds", type=int, default=3)
    p.add_argument("--count-seconds", type=int, default=120)
    p.add_argument("--alarm-seconds", type=float, default=14)
    p.add_argument("--anchor-interval", type=int, default=20)
    p.add_argument("--anchor-ticks", type=int, default=600)
    p.add_argument("--loop-rounds", type=int, default=3)
    p.add_argument("--loop-seconds", type=int, default=60)
    p.add_argument("--seams", type=int, default=20)
    p.add_argument("--memory-rounds", type=lambda v: [int(x) for x in v.split(",")], default=[100, 1000])
    p.add_argument("--callgrind-rounds", type=int, default=3)
    p.add_argument("--mp3-seconds", type=float, default=12)
    p.add_argument("--still-seconds", type=int, default=20)
    p.add_argument("--peak-seconds", type=float, default=20)
    p.add_argument("--only", default="startup,callgrind,count,alarm,loop,seam,anchor,memory")
    args = p.parse_args()

    class B:
        pass

    b = B()
    args.build = os.path.abspath(args.build)
    b.galvorin = os.path.join(args.build, "app", "galvorin")
    b.floor = os.path.join(args.build, "bench", "bench_floor")
    b.floor_layout = os.path.join(args.build, "bench", "bench_floor_layout")
    b.player = os.path.join(args.build, "bench", "bench_player")
    b.driver = os.path.join(args.build, "bench", "bench_driver")
    b.xwatch = os.path.join(args.build, "bench", "bench_xwatch")
    only = args.only.split(",")

    fig = Figures()
    os.makedirs(LOGS, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="galvorin-bench-")
    try:
        clip = os.path.join(tmp, "clip.webm")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "makeclip.py"), clip, "3"],
                       check=True)
        startdir = os.path.join(tmp, "start")
        os.mkdir(startdir)
        with open(os.path.join(startdir, "list.ini"), "w", newline="") as f:
            f.write(clip + "\r\n")

        make = [sys.executable, os.path.join(os.path.dirname(__file__), "makeclip.py")]
        clips = {}
        for kind, name, extra in (("av", "av.webm", ["320x240", "sound"]), ("beep", "beep.ogg", ["beep"])):
            path = os.path.join(tmp, name)
            subprocess.run(make + [path, "1"] + extra, check=True)
            d = os.path.join(tmp, "start-" + kind)
            os.mkdir(d)
            with open(os.path.join(d, "list.ini"), "w", newline="") as f:
                f.write(path + "\r\n")
            clips[kind] = (path, d)

        def clip_in(kind, name, seconds, extra):
            path = os.path.join(tmp, name)
            subprocess.run(make + [path, str(seconds)] + extra, check=True)
            return path, listed(kind, path)

        def listed(kind, path):
            d = os.path.join(tmp, "start-" + kind)
            os.mkdir(d)
            with open(os.path.join(d, "list.ini"), "w", newline="") as f:
                f.write(path + "\r\n")
            return d

        if "mp4" in only:
            for size, dims in (("720p", "1280x720"), ("1080p", "1920x1080")):
                clips["mp4-" + size] = clip_in("mp4-" + size, "clip-%s.mp4" % size, 3, [dims, "sound", "h264"])
        if "hdloop" in only and "mp4-1080p" not in clips:
            clips["mp4-1080p"] = clip_in("mp4-1080p", "clip-1080p.mp4", 3, ["1920x1080", "sound", "h264"])
        if "shortseam" in only:
            clips["short"] = clip_in("short", "short.webm", 0.3, ["320x240", "sound"])
        if "mp3seam" in only:
            clips["mp3"] = clip_in("mp3", "beep.mp3", 1, ["mp3"])
        if "jpeg" in only:
            clips["jpeg"] = clip_in("jpeg", "still.jpg", 0, ["4000x3000", "jpeg"])
        if "bigpng" in only:
            clips["png"] = clip_in("png", "huge.png", 0, ["16000x16000", "png"])
        if "biglist" in only:
            huge = os.path.join(tmp, "start-biglist")
            os.mkdir(huge)
            subprocess.run(["truncate", "-s", "3G", os.path.join(huge, "list.ini")], check=True)

        with PulseNull() as pulse:
            for r in range(args.rounds):
                if "mp4" in only:
                    print("round %d: MP4" % (r + 1), file=sys.stderr)
                    mp4_round(fig, b, {size: clips["mp4-" + size] for size in ("720p", "1080p")})
                if "mp3seam" in only:
                    print("round %d: MP3 seams (%g s)" % (r + 1, args.mp3_seconds), file=sys.stderr)
                    mp3_round(fig, b, *clips["mp3"], args.mp3_seconds)
                if "bigpng" in only:
                    print("round %d: 16000×16000 PNG" % (r + 1), file=sys.stderr)
                    peak_round(fig, b, *clips["png"], pulse, args.peak_seconds)
                if "biglist" in only:
                    print("round %d: 3 GB list.ini" % (r + 1), file=sys.stderr)
                    list_round(fig, b, (("galvorin", huge), ("galvorin-one-line", startdir)), args.peak_seconds)
                if "startup" in only:
                    print("round %d: start-up" % (r + 1), file=sys.stderr)
                    startup_round(fig, b, startdir)
                if "alarm" in only:
                    print("round %d: alarm" % (r + 1), file=sys.stderr)
                    alarm_round(fig, b, startdir, clip, args.alarm_seconds, pulse)
                if "anchor" in only and r < 3:
                    print("round %d: anchoring" % (r + 1), file=sys.stderr)
                    anchor_round(fig, b, args.anchor_interval, args.anchor_ticks)
            if "callgrind" in only:
                for r in range(args.callgrind_rounds):
                    print("callgrind round %d" % (r + 1), file=sys.stderr)
                    callgrind_round(fig, b, startdir, tmp)
            if "loop" in only:
                for r in range(args.loop_rounds):
                    print("loop round %d (%d s)" % (r + 1, args.loop_seconds), file=sys.stderr)
                    loop_round(fig, b, clips, args.loop_seconds, pulse)
            if "seam" in only:
                print("seams", file=sys.stderr)
                seam_round(fig, b, *clips["av"], pulse, args.seams)
            if "shortseam" in only:
                print("seams of the 0.3 s clip", file=sys.stderr)
                # The hold of the last picture: to the next picture shown,
                # the next round's first or, where that was skipped, a later one.
                seam_round(fig, b, *clips["short"], pulse, args.seams, key="shortseam", nexts=("green", "red"))
            if "hdloop" in only:
                for r in range(args.loop_rounds):
                    print("1080p loop round %d (%d s)" % (r + 1, args.loop_seconds), file=sys.stderr)
                    side_by_side_cpu(fig, "hdcpu", HD_LOOPERS, b, *clips["mp4-1080p"], args.loop_seconds, pulse)
            if "jpeg" in only:
                for r in range(args.loop_rounds):
                    print("JPEG round %d (%d s)" % (r + 1, args.still_seconds), file=sys.stderr)
                    side_by_side_cpu(fig, "jpegcpu", STILL_LOOPERS, b, *clips["jpeg"], args.still_seconds, pulse)
            if "memory" in only:
                print("memory over %d rounds" % args.memory_rounds[-1], file=sys.stderr)
                memory_run(fig, b, *clips["av"], pulse, args.memory_rounds)
        if "count" in only:
            for r in range(args.count_rounds):
                print("counting round %d (%d s)" % (r + 1, args.count_seconds), file=sys.stderr)
                count_round(fig, b, startdir, args.count_seconds)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    text, notes = table(fig, args)
    print("Galvorin benchmarks, %s UTC, nproc %d, %d rounds (callgrind %d; counting %d × %d s; loops %d × %d s)" % (
        datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), len(os.sched_getaffinity(0)), args.rounds,
        args.callgrind_rounds, args.count_rounds, args.count_seconds, args.loop_rounds, args.loop_seconds))
    print()
    print(text)
    print()
    for n in notes:
        print("- " + n)


if __name__ == "__main__":
    main()
