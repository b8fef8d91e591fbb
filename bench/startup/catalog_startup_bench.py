#!/usr/bin/env python3
"""Start-up to the catalog installed (the window has handled "catalog
changed") from a local copy, with the server unreachable, in fresh homes:
a catalog of 20,000 chapters (2,000 on disk) against an empty one. Needs a
display and a session bus, as the tests have them:

    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \\
        python3 bench/startup/catalog_startup_bench.py build-bench/bench/orvex_catalog_startup_bench

Goals: the large start's median under 1000 ms and at most 1.5 times the
empty one's.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def one_run(binary, chapters, downloaded):
    with tempfile.TemporaryDirectory(prefix="orvex-catalog-startup-") as home:
        env = dict(os.environ, HOME=home, ORVEX_AUDIO_OUTPUT="null")
        env.pop("XDG_CONFIG_HOME", None)
        env.pop("XDG_DATA_HOME", None)
        out = subprocess.run([binary, str(chapters), str(downloaded)], env=env, capture_output=True, timeout=120)
        for line in out.stdout.decode().splitlines():
            if line.startswith("{"):
                result = json.loads(line)
                return result["installed_ms"] if result["installed"] else None
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()

    medians = {}
    for chapters, downloaded in ((0, 0), (20000, 2000)):
        one_run(args.binary, chapters, downloaded)  # warms the disk cache
        times = [t for t in (one_run(args.binary, chapters, downloaded) for _ in range(args.runs)) if t]
        if not times:
            print(f"{chapters} chapters: no run installed the catalog", file=sys.stderr)
            return 1
        medians[chapters] = statistics.median(times)
        print(f"{chapters:>6} chapters ({downloaded} on disk): median {medians[chapters]:.1f} ms over {len(times)} runs")

    ratio = medians[20000] / medians[0]
    print(f"ratio large/empty: {ratio:.2f} (goal <= 1.5); large under 1000 ms: "
          f"{'met' if medians[20000] < 1000 else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
