#!/usr/bin/env python3
"""Start-up of the Windows program under Wine, side by side with the Windows
layout floor (bench/win32/floor_layout.cpp): exec to the first painted window
and memory 2 s after exec, and the sizes of the .exe files.

Both programs, stripped as the installer ships them, run in one Wine harness (tests/win32/harness.sh: a private
prefix booted once, its wineserver kept running, the desktop kept up), each
start on a fresh Xvfb of its own with no window manager, watched from the X
server's side by bench_xwatch, the two programs taking turns in each round.
Run through bench/windows.sh, which builds what it needs."""

import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from bench import Watched, Xvfb, pss_kb, rss_kb  # noqa: E402


def harness_env(directory):
    """The variables the harness's env file exports, on top of ours."""
    env = dict(os.environ)
    with open(os.path.join(directory, "env")) as f:
        for line in f:
            words = shlex.split(line)
            if words[:1] == ["export"]:
                name, _, value = words[1].partition("=")
                env[name] = value
            elif words[:1] == ["unset"]:
                for name in words[1:]:
                    env.pop(name, None)
    return env


def median_range(values, unit, digits=1):
    if not values:
        return "—"
    return "%.*f %s (%.*f–%.*f)" % (digits, statistics.median(values), unit, digits, min(values), digits,
                                    max(values))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--windows-build", default="build-windows")
    p.add_argument("--bench-build", default="build-bench", help="the tree with bench_xwatch")
    p.add_argument("--rounds", type=int, default=11)
    args = p.parse_args()

    exe = {
        "galvorin": os.path.abspath(os.path.join(args.windows_build, "app", "galvorin.exe")),
        "floor": os.path.abspath(os.path.join(args.windows_build, "bench", "win32", "bench_floor_layout_win32.exe")),
    }
    keeper = os.path.abspath(os.path.join(args.windows_build, "tests", "win32", "galvorin_harness_keeper.exe"))
    xwatch = os.path.abspath(os.path.join(args.bench_build, "bench", "bench_xwatch"))
    harness_sh = os.path.join(here, "..", "tests", "win32", "harness.sh")
    objdump = shutil.which("x86_64-w64-mingw32-objdump")
    strip = shutil.which("x86_64-w64-mingw32-strip")
    for f in list(exe.values()) + [keeper, xwatch]:
        if not os.path.exists(f):
            sys.exit("missing %s (bash bench/windows.sh builds it)" % f)

    work = tempfile.mkdtemp(prefix="galvorin-bench-wine-")
    harness = os.path.join(work, "harness")
    # A start directory whose clip list names a clip, so that Start is enabled.
    startdir = os.path.join(work, "start")
    os.makedirs(startdir)
    with open(os.path.join(startdir, "list.ini"), "wb") as f:
        f.write(b"alarm.wav\r\n")

    # Measured as the installer ships them, stripped: Wine's loader copies
    # every section of an image into memory, the debug information too.
    shipped = {}
    for name, path in exe.items():
        shipped[name] = os.path.join(work, os.path.basename(path))
        subprocess.run([strip, "-o", shipped[name], path], check=True)

    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    subprocess.run(["bash", harness_sh, "start", harness, keeper], check=True)
    figures = {}
    ended = {}
    try:
        env = harness_env(harness)
        for k in ("DISPLAY", "QT_QPA_PLATFORM"):
            os.environ.pop(k, None)
        # Once each unmeasured: the first start of a program reads it from disc.
        order = ["galvorin", "floor"]
        for r in range(args.rounds + 1):
            for name in order if r % 2 == 0 else reversed(order):
                with Xvfb() as x:
                    saved = dict(os.environ)
                    os.environ.clear()
                    os.environ.update(env)
                    try:
                        w = Watched(xwatch, ["wine", shipped[name]], x.display, 4, startdir)
                    finally:
                        os.environ.clear()
                        os.environ.update(saved)
                    w.sleep_until(w.exec_ns + 2_000_000_000)
                    try:
                        rss, pss = rss_kb(w.pid) / 1024, pss_kb(w.pid) / 1024
                    except OSError:
                        rss = pss = None  # it ended before
                    paint = w.first("paint")
                    w.finish()
                if r == 0:
                    continue
                if rss is None:
                    ended[name] = ended.get(name, 0) + 1
                else:
                    figures.setdefault(("rss", name), []).append(rss)
                    figures.setdefault(("pss", name), []).append(pss)
                if paint:
                    figures.setdefault(("paint", name), []).append((paint[1] - w.exec_ns) / 1e6)
    finally:
        subprocess.run(["bash", harness_sh, "stop", harness])
        sizes = {name: os.path.getsize(path) for name, path in shipped.items()}
        shutil.rmtree(work, ignore_errors=True)

    print()
    print("Under Wine (%s), %d rounds, nproc %d, started %s" % (
        subprocess.run(["wine", "--version"], capture_output=True, text=True,
                       env=dict(os.environ, WINEDEBUG="-all")).stdout.strip(),
        args.rounds, os.cpu_count() if not hasattr(os, "sched_getaffinity") else len(os.sched_getaffinity(0)),
        started))
    print()
    print("| figure | galvorin.exe: median (min–max) | layout floor: median (min–max) | ratio | goal |")
    print("|---|---|---|---|---|")
    for key, label, unit, goal in (("paint", "exec to first painted window", "ms", "≤ 1.10×"),
                                   ("rss", "resident 2 s after exec", "MiB", "≤ 1.05×"),
                                   ("pss", "Pss 2 s after exec", "MiB", "(reference)")):
        g, f = figures.get((key, "galvorin"), []), figures.get((key, "floor"), [])
        ratio = "%.3f×" % (statistics.median(g) / statistics.median(f)) if g and f else "—"
        digits = 1 if unit == "ms" else 2
        print("| %s | %s | %s | %s | %s |" % (label, median_range(g, unit, digits), median_range(f, unit, digits),
                                              ratio, goal))
        if len(g) < args.rounds or len(f) < args.rounds:
            what = "painted" if key == "paint" else "running 2 s after exec"
            print("|   (%s in %d and %d of %d rounds) | | | | |" % (what, len(g), len(f), args.rounds))
    for name, count in ended.items():
        print("%s ended within 2 s of exec in %d of %d rounds" % (name, count, args.rounds))
    print()
    print("| file | size as built | stripped (measured, and shipped) | DLLs imported |")
    print("|---|---|---|---|")
    for name, path in exe.items():
        size, small = os.path.getsize(path), sizes[name]
        dlls = [line.split(":", 1)[1].strip() for line in
                subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout.splitlines()
                if "DLL Name:" in line]
        print("| %s | %d bytes (%.2f MiB) | %d bytes (%.0f KiB) | %s |" % (
            os.path.basename(path), size, size / 2**20, small, small / 1024, ", ".join(dlls)))


if __name__ == "__main__":
    main()
