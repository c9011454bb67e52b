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


class Watched:
    """A program started by bench_xwatch, its events read as they come."""

    def __init__(self, xwatch, cmd, display, seconds, cwd, probe=False):
        args = [xwatch, "--seconds", str(seconds)]
        if probe:
            args += ["--probe", *PROBE]
        env = dict(os.environ, DISPLAY=display, QT_MEDIA_BACKEND="gstreamer")
        env.pop("QT_QPA_PLATFORM", None)
        self.proc = subprocess.Popen(args + ["--"] + cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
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

    def finish(self):
        self.proc.wait()
        self.reader.join()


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


def pss_kb(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    raise RuntimeError("no Pss")


def media_mapped(pid):
    """Whether Qt Multimedia, GStreamer or the program's media module is mapped."""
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
    for name, cmd in (("galvorin", [b.galvorin]), ("floor", [b.floor]), ("floor-linked", [b.floor_linked])):
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd, x.display, 3, startdir)
            w.sleep_until(w.exec_ns + 2_000_000_000)
            fig.add(("pss", name), pss_kb(w.pid) / 1024)
            if name == "galvorin":
                fig.add(("gst", name), media_mapped(w.pid))
            paint = w.first("paint")
            w.finish()
            if paint:
                fig.add(("paint", name), (paint[1] - w.exec_ns) / 1e6)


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


def alarm_round(fig, b, startdir, clip, seconds):
    progs = (("galvorin", [b.driver, "alarm", str(ALARM_DELAY_MS)]),
             ("player", [b.player, clip, str(ALARM_DELAY_MS)]),
             ("player-cold", [b.player, clip, str(ALARM_DELAY_MS), "cold"]),
             ("player-cold-open", [b.player, clip, str(ALARM_DELAY_MS), "cold-open"]))
    for name, cmd in progs:
        with Xvfb() as x:
            w = Watched(b.xwatch, cmd, x.display, seconds, startdir, probe=True)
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

    def row(label, key, prog, base, unit, digits, goal, diff=False):
        med_s, rng, med = fmt(fig.get((key, prog)), unit, digits)
        ratio = ""
        if base:
            bmed = statistics.median(fig.get((key, base))) if fig.get((key, base)) else None
            bs, brng, _ = fmt(fig.get((key, base)), unit, digits)
            if med is not None and bmed is not None and (diff or bmed == 0):
                ratio = "%+.*f" % (digits, med - bmed)
            elif med is not None and bmed:
                ratio = "%.2f×" % (med / bmed)
            rows.append((label, "%s (%s)" % (med_s, rng), "%s: %s (%s)" % (base, bs, brng), ratio, goal))
        else:
            rows.append((label, "%s (%s)" % (med_s, rng), "—", ratio, goal))

    row("exec to first painted window", "paint", "galvorin", "floor", "ms", 1, "≤ 1.2×")
    row("  same, floor linked against Qt Multimedia", "paint", "galvorin", "floor-linked", "ms", 1, "(reference)")
    row("Pss 2 s after start", "pss", "galvorin", "floor", "MiB", 1, "≤ 1.2×")
    row("  same, floor linked against Qt Multimedia", "pss", "galvorin", "floor-linked", "MiB", 1, "(reference)")
    row("context switches/min, counting (60 s ticks)", "csw", "galvorin", "floor", "", 0,
        "≤ floor + ticks' own", diff=True)
    row("context switches/min, 1 s ticks (driver)", "csw", "short", "floor", "", 0, "(what ticks cost)", diff=True)
    row("CPU ms/min, counting (schedstat)", "cpu", "galvorin", "floor", "ms", 2, "≤ floor + 1 ms", diff=True)
    row("CPU ms/min, counting (/proc/PID/stat)", "cputicks", "galvorin", "floor", "ms", 1, "(10 ms ticks)",
        diff=True)
    row("CPU ms/min, 1 s ticks (driver)", "cpu", "short", "floor", "ms", 2, "(what ticks cost)", diff=True)
    row("alarm tick to first frame", "frame", "galvorin", "player", "ms", 1, "≤ 1.25×")
    row("  same, player building QMediaPlayer at setSource", "frame", "galvorin", "player-cold", "ms", 1,
        "(reference)")
    row("  same, player building it at setSource, playing once loaded", "frame", "galvorin",
        "player-cold-open", "ms", 1, "(reference)")
    row("  of which the alarm tick's handler (Open, Play)", "handler", "galvorin", None, "ms", 1, "(reference)")
    row("gap between rounds of the clip", "gap", "galvorin", None, "ms", 1, "median ≤ 30 ms")
    row("  bare player's own loop gap", "gap", "player", None, "ms", 1, "(reference)")
    row("CPU while the alarm video plays (% of a core)", "playcpu", "galvorin", "player", "%", 1, "≤ 1.2×")
    row("anchoring: last of %d ticks of %d ms, off by" % (args.anchor_ticks, args.anchor_interval),
        "anchor_last_ms", "galvorin", None, "ms", 3, "within 5 ms")
    row("  worst tick of those, off by", "anchor_worst_ms", "galvorin", None, "ms", 3, "")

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
    n_gaps = len(fig.get(("gap", "galvorin")))
    notes.append("loop gaps measured: %d (galvorin), %d (bare player)" % (n_gaps, len(fig.get(("gap", "player")))))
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
    p.add_argument("--only", default="startup,count,alarm,anchor")
    args = p.parse_args()

    class B:
        pass

    b = B()
    args.build = os.path.abspath(args.build)
    b.galvorin = os.path.join(args.build, "app", "galvorin")
    b.floor = os.path.join(args.build, "bench", "bench_floor")
    b.floor_linked = os.path.join(args.build, "bench", "bench_floor_linked")
    b.player = os.path.join(args.build, "bench", "bench_player")
    b.driver = os.path.join(args.build, "bench", "bench_driver")
    b.xwatch = os.path.join(args.build, "bench", "bench_xwatch")
    only = args.only.split(",")

    fig = Figures()
    tmp = tempfile.mkdtemp(prefix="galvorin-bench-")
    try:
        clip = os.path.join(tmp, "clip.webm")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "makeclip.py"), clip, "3"],
                       check=True)
        startdir = os.path.join(tmp, "start")
        os.mkdir(startdir)
        with open(os.path.join(startdir, "list.ini"), "w", newline="") as f:
            f.write(clip + "\r\n")

        for r in range(args.rounds):
            if "startup" in only:
                print("round %d: start-up" % (r + 1), file=sys.stderr)
                startup_round(fig, b, startdir)
            if "alarm" in only:
                print("round %d: alarm" % (r + 1), file=sys.stderr)
                alarm_round(fig, b, startdir, clip, args.alarm_seconds)
            if "anchor" in only and r < 3:
                print("round %d: anchoring" % (r + 1), file=sys.stderr)
                anchor_round(fig, b, args.anchor_interval, args.anchor_ticks)
        if "count" in only:
            for r in range(args.count_rounds):
                print("counting round %d (%d s)" % (r + 1, args.count_seconds), file=sys.stderr)
                count_round(fig, b, startdir, args.count_seconds)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    text, notes = table(fig, args)
    print("Galvorin benchmarks, %s UTC, nproc %d, %d rounds (counting: %d × %d s)" % (
        datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), len(os.sched_getaffinity(0)), args.rounds, args.count_rounds,
        args.count_seconds))
    print()
    print(text)
    print()
    for n in notes:
        print("- " + n)


if __name__ == "__main__":
    main()
