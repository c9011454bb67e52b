#!/usr/bin/python3
"""Measures Galvorin against its baselines and prints one table.

Every run gets its own fresh Xvfb; the programs are run in turn (A B A B ...)
within each round. Windows are watched from the X server's side by
bench_xwatch; memory, CPU and context switches come from /proc.
Called by bench/run.sh, which builds what it needs first.
"""
import argparse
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

    def __init__(self, xwatch, cmd, display, seconds, cwd, probe=False, pulse=None, log=None):
        args = [xwatch, "--seconds", str(seconds)]
        if probe:
            args += ["--probe", *PROBE]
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
            if len(parts) < 2 or parts[0] not in ("pid", "exec", "map", "paint", "color", "mark", "returned", "end"):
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
        xs = [Xvfb() for _ in LOOPERS]
        for x in xs:
            x.__enter__()
        try:
            runs = {name: Watched(b.xwatch, cmd(b, clip), x.display, seconds + 30, startdir, probe=True, pulse=pulse,
                                  log=os.path.join(LOGS, "loop-%s-%s.log" % (kind, name)))
                    for (name, cmd), x in zip(LOOPERS, xs)}
            marks = {k: w.wait_for("mark")[1] for k, w in runs.items()}
            runs["galvorin"].sleep_until(max(marks.values()) + 5_000_000_000)
            t0 = now_ns()
            before = {k: cpu_ns(w.pid) for k, w in runs.items()}
            time.sleep(seconds / 2)
            fig.add(("streams", kind), pulse.streams())
            time.sleep(seconds / 2)
            after = {k: cpu_ns(w.pid) for k, w in runs.items()}
            t1 = now_ns()
            for k, w in runs.items():
                if not w.alive():
                    print("%s ended early in the %s loop; see %s" % (k, kind, LOGS), file=sys.stderr)
                    continue
                fig.add(("loopcpu-" + kind, k), (after[k] - before[k]) / (t1 - t0) * 100)
                if kind == "av" and k != "player-ximage":
                    fig.add(("loopgreens", k), greens(w, t0) / ((t1 - t0) / 1e9) * 60)
            for w in runs.values():
                w.stop()
        finally:
            for x in xs:
                x.__exit__()


def seams(w, after):
    with w.lock:
        colours = [(e[1], e[2][0]) for e in w.events if e[0] == "color" and e[1] > after]
    return [(t_b - t_a) / 1e6 for (t_a, c_a), (t_b, c_b) in zip(colours, colours[1:])
            if c_a == "blue" and c_b == "green"], colours


def seam_round(fig, b, clip, startdir, pulse, count):
    """The last frame of a round to the first of the next, as shown."""
    for name, cmd in LOOPERS[:2]:
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd(b, clip), x.display, ALARM_DELAY_MS / 1e3 + count * 1.2 + 6, startdir,
                        probe=True, pulse=pulse)
            mark = w.wait_for("mark")[1]
            while len(seams(w, mark)[0]) < count and w.alive():
                time.sleep(0.2)
            w.stop()
            got, colours = seams(w, mark)
            for v in got[:count]:
                fig.add(("seam", name), v)
            # Rounds that ended without a blue frame followed by a green one.
            rounds = sum(1 for t, c in colours if c == "green")
            fig.add(("seamrounds", name), rounds)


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
    if "loop" in args.only:
        for kind in ("av", "beep"):
            notes.append("sound streams on the null sink halfway through the %s loops (3 programs): %s" % (
                kind, ", ".join(str(v) for v in fig.get(("streams", kind)))))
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

        with PulseNull() as pulse:
            for r in range(args.rounds):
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
