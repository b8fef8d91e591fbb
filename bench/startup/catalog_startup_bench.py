#!/usr/bin/env python3
"""Start-up to the catalog tree filled, each run a fresh process in a fresh
home. Offline (the server unreachable, the catalog read from its local copy):
a catalog of 20,000 chapters (2,000 on disk) against an empty one. Online
(signed in to the local catalog server): the tree filled against the home
page loaded in the web panel. Needs a display and a session bus, as the tests
have them:

    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \\
        python3 bench/startup/catalog_startup_bench.py build-bench/bench/orvex_catalog_startup_bench

Goals: offline, the large start's median under 1000 ms and at most 1.5 times
the empty one's; online, the tree filled before the home page has loaded.
"""
import argparse
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def one_run(binary, chapters, downloaded, server=None):
    with tempfile.TemporaryDirectory(prefix="orvex-catalog-startup-") as home:
        env = dict(os.environ, HOME=home, ORVEX_AUDIO_OUTPUT="null")
        env.pop("XDG_CONFIG_HOME", None)
        env.pop("XDG_DATA_HOME", None)
        args = [binary, str(chapters), str(downloaded)] + ([server] if server else [])
        out = subprocess.run(args, env=env, capture_output=True, timeout=120)
        for line in out.stdout.decode().splitlines():
            if line.startswith("{"):
                result = json.loads(line)
                return result if result["filled"] else None
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server():
    port = free_port()
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "server", "server.py"),
                               "--port", str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(600):  # the first start generates the sample movies
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return server, f"http://127.0.0.1:{port}/"
        time.sleep(0.1)
    server.terminate()
    raise RuntimeError("the catalog server did not start")


def runs(count, warm, *args):
    if warm:
        one_run(*args)  # warms the disk cache
    return [r for r in (one_run(*args) for _ in range(count)) if r]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--smoke", action="store_true",
                        help="one run of each start with a small catalog and no warming run, to see that it runs")
    args = parser.parse_args()
    large, large_downloaded = 20000, 2000
    if args.smoke:
        args.runs, large, large_downloaded = 1, 200, 20

    # The empty and the large start in turns, the one that goes first
    # changing every round, so that a busy moment of the machine weighs on both.
    starts = ((0, 0), (large, large_downloaded))
    if not args.smoke:
        for chapters, downloaded in starts:
            one_run(args.binary, chapters, downloaded)  # warms the disk cache
    by_start = {start: [] for start in starts}
    for round_index in range(args.runs):
        for start in (starts if round_index % 2 == 0 else starts[::-1]):
            result = one_run(args.binary, *start)
            if result:
                by_start[start].append(result)

    medians = {}
    for (chapters, downloaded), results in by_start.items():
        if not results:
            print(f"{chapters} chapters: no run filled the tree", file=sys.stderr)
            return 1
        times = [r["tree_ms"] for r in results]
        medians[chapters] = statistics.median(times)
        print(f"offline {chapters:>6} chapters ({downloaded} on disk): tree filled, "
              f"median {medians[chapters]:.1f} ms ({min(times):.0f}-{max(times):.0f}) over {len(results)} runs")

    ratio = medians[large] / medians[0]
    print(f"offline ratio large/empty: {ratio:.2f} (goal <= 1.5); large under 1000 ms: "
          f"{'met' if medians[large] < 1000 else 'NOT met'}")

    server, address = start_server()
    try:
        results = [r for r in runs(args.runs, not args.smoke, args.binary, 0, 0, address) if r["home_ms"] >= 0]
    finally:
        server.terminate()
        server.wait()
    if not results:
        print("online: no run loaded the home page", file=sys.stderr)
        return 1
    trees = [r["tree_ms"] for r in results]
    homes = [r["home_ms"] for r in results]
    before = sum(1 for r in results if r["tree_ms"] < r["home_ms"])
    print(f"online, signed in: tree filled median {statistics.median(trees):.1f} ms "
          f"({min(trees):.0f}-{max(trees):.0f}), home page loaded median {statistics.median(homes):.1f} ms "
          f"({min(homes):.0f}-{max(homes):.0f}); tree first in {before} of {len(results)} runs (goal: all)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
