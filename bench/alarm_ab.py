"""The alarm's tick to its first frame in two builds of the benchmarks, taking
turns round by round, so that both see the same machine.

  python3 bench/alarm_ab.py ROUNDS BUILD_A BUILD_B

Each BUILD is a tree configured with -DGALVORIN_BUILD_BENCH=ON and built (as
bench/run.sh does in build-bench/); each round runs bench_driver alarm once
per build under bench_xwatch, as bench.py's alarm rows do.
"""
import os, shutil, sys, statistics, subprocess, tempfile
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import bench
builds = {os.path.abspath(p): os.path.abspath(p) for p in sys.argv[2:4]}
tmp = tempfile.mkdtemp(prefix="galvorin-alarm-ab-")
clip = os.path.join(tmp, "clip.webm")
subprocess.run([sys.executable, os.path.join(here, "makeclip.py"), clip, "3"], check=True)
start = os.path.join(tmp, "start"); os.mkdir(start)
open(os.path.join(start, "list.ini"), "w", newline="").write(clip + "\r\n")
res = {k: {"frame": [], "handler": []} for k in builds}
for r in range(int(sys.argv[1])):
    for name, b in (builds.items() if r % 2 == 0 else reversed(list(builds.items()))):
        with bench.Xvfb() as x:
            w = bench.Watched(b + "/bench/bench_xwatch", [b + "/bench/bench_driver", "alarm", str(bench.ALARM_DELAY_MS)],
                              x.display, 5, start, probe=True)
            mark = w.wait_for("mark")[1]
            w.sleep_until(mark + 2_500_000_000)
            w.finish()
            colours = [(e[1], e[2][0]) for e in w.events if e[0] == "color" and e[1] > mark]
            first = next((t for t, c in colours if c in ("green", "red", "blue")), None)
            ret = w.first("returned")
            if first: res[name]["frame"].append((first - mark) / 1e6)
            if ret: res[name]["handler"].append((ret[1] - mark) / 1e6)
    print("round", r + 1, {k: round(v["frame"][-1], 1) if v["frame"] else None for k, v in res.items()}, file=sys.stderr)
shutil.rmtree(tmp, ignore_errors=True)
for k, v in res.items():
    for f, vals in v.items():
        print(k, f, "median %.1f ms (%.1f-%.1f), n=%d" % (statistics.median(vals), min(vals), max(vals), len(vals)))
