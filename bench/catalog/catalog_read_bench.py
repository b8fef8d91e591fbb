#!/usr/bin/env python3
"""The program's reading of a catalog copy against the toolkit's bare XML
parse of it, each in a fresh process, as at a start of the program (nothing
parsed before it in the process). orvex_bench's BM_ReadCatalogOverParse
times the same two many times within one process.

    python3 bench/catalog/catalog_read_bench.py build-bench/bench/orvex_catalog_read_bench

The catalog (20,000 chapters, as the engine benchmarks use) is written into a
temporary folder. Each round runs both, one fresh process each, the one that
goes first changing every round; a round's ratio is the program's time over
the toolkit's. Reports medians with their spread and the median ratio.
Goal: at most 1.5.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

GOAL_RATIO = 1.5


def read_once(binary, mode, catalog):
    out = subprocess.run([binary, mode, catalog], capture_output=True, timeout=120)
    if out.returncode != 0:
        sys.exit(f"{mode} read failed ({out.returncode}): {out.stderr.decode()}")
    for line in out.stdout.decode().splitlines():
        if line.startswith("read_ms "):
            return float(line.split()[1])
    sys.exit(f"{mode} read printed no time")


def summary(values, digits=1):
    values = sorted(values)
    return (f"median {statistics.median(values):7.{digits}f}  min {values[0]:7.{digits}f}  "
            f"max {values[-1]:7.{digits}f}  ({len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", help="path of orvex_catalog_read_bench")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--chapters", type=int, default=20000)
    parser.add_argument("--smoke", action="store_true", help="one round on a small catalog, to see that it runs")
    args = parser.parse_args()
    if args.smoke:
        args.rounds, args.chapters = 1, 200

    with tempfile.TemporaryDirectory(prefix="orvex-catalog-read-") as folder:
        catalog = os.path.join(folder, "catalog.xml")
        subprocess.run([args.binary, "write", catalog, str(args.chapters)], check=True, timeout=120)
        read_once(args.binary, "program", catalog)  # the file in the system's cache
        times = {"program": [], "toolkit": []}
        ratios = []
        for round_number in range(args.rounds):
            order = ("program", "toolkit") if round_number % 2 == 0 else ("toolkit", "program")
            figures = {mode: read_once(args.binary, mode, catalog) for mode in order}
            for mode, ms in figures.items():
                times[mode].append(ms)
            ratios.append(figures["program"] / figures["toolkit"])

    print(f"{'program read (ms)':24}{summary(times['program'])}")
    print(f"{'toolkit parse (ms)':24}{summary(times['toolkit'])}")
    print(f"{'ratio':24}{summary(ratios, 2)}")
    ratio = statistics.median(ratios)
    print(f"goal program read within {GOAL_RATIO} times the toolkit's parse: "
          f"{'met' if ratio <= GOAL_RATIO else 'MISSED'} ({ratio:.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
