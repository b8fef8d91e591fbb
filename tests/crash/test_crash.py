#!/usr/bin/env python3
"""Kills the engine in the middle of each writing activity and restarts it.

For each activity the crash driver runs the activity and is killed with
SIGKILL at a random moment of its writing (seeded); then the driver starts the
engine again on the same folders, checks that every file it reads back is
whole, that no chapter is taken as present unless its checksum matches, runs
the activity to its end and checks that no temporary file is left.

    python3 tests/crash/test_crash.py build/tests/crash_driver [--kills N] [--seed S]
        [--activities download,marker,...] [--first K] [--jobs J]

The kills per activity default to ORVEX_CRASH_KILLS, else 10 (what CI runs,
about 30 s on 4 cores). A long run: --kills 500 (about 25 minutes on 4 cores),
with other seeds for other moments. A failure names its activity, seed and
kill number; the same seed with --first K --kills 1 replays the same moment as
nearly as timing allows, and the home folder of the failed run is kept and
named.
"""
import argparse
import os
import random
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import json

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "..", "tools", "server", "server.py")
ACTIVITIES = ["download", "marker", "catalog", "extras", "backup", "index", "preferences", "move"]
# The chapters the download activity fetches come slowly, so that kills land
# in the middle of a transfer.
SLOW_MOVIES = ["astro-1-1-en", "astro-1-2-en", "astro-2-1-en"]
SLOW_BYTES_PER_SECOND = 800000


def read_line(stream, timeout):
    """The next line of the stream, or None when none comes in time."""
    selector = selectors.DefaultSelector()
    selector.register(stream, selectors.EVENT_READ)
    deadline = time.monotonic() + timeout
    line = b""
    try:
        while time.monotonic() < deadline:
            if not selector.select(max(0.0, deadline - time.monotonic())):
                continue
            c = os.read(stream.fileno(), 1)
            if not c:
                return None
            if c == b"\n":
                return line.decode()
            line += c
        return None
    finally:
        selector.close()


class Server:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, SERVER, "--port", "0"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        line = read_line(self.process.stdout, 180)
        if not line or not line.startswith("PORT "):
            self.stop()
            raise RuntimeError("the catalog server did not start")
        self.address = "http://127.0.0.1:%s/" % line.split()[1]

    def post(self, path, document):
        request = urllib.request.Request(self.address + path, data=json.dumps(document).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            return json.load(answer)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)


class Activity:
    def __init__(self, name, driver, root, server, args):
        self.name, self.driver, self.args = name, driver, args
        self.home = os.path.join(root, name)
        os.makedirs(self.home)
        with open(os.path.join(self.home, "orvex-testurl.txt"), "w") as f:
            f.write(server.address)
        # The movies folder moves to another file system too, where there is one, so that the chapters
        # are copied and not only renamed.
        self.far = None
        if name == "move" and os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
            self.far = tempfile.mkdtemp(prefix="orvex-crash-far-", dir="/dev/shm")
            with open(os.path.join(self.home, "far-folder.txt"), "w") as f:
                f.write(self.far)
        self.env = dict(os.environ, DISPLAY="", TZ="Europe/Rome")
        self.killed_writing = 0
        self.left_behind = 0
        self.kills = 0
        self.writing_time = 0.0
        self.failure = None

    def start(self, mode):
        return subprocess.Popen([self.driver, self.name, mode, self.home], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=self.env)

    def check(self, context):
        process = self.start("check")
        out, err = process.communicate(timeout=300)
        lines = out.decode().splitlines()
        for line in lines:
            if line.startswith("leftovers ") and int(line.split()[1]) > 0:
                self.left_behind += 1
        if process.returncode != 0:
            problems = [line for line in lines if line.startswith("PROBLEM")]
            kept = self.home + "-failed"
            shutil.copytree(self.home, kept, symlinks=True)
            if self.far:
                kept += " (and %s)" % self.far
            self.failure = "%s: %s (exit %d)\n  %s\n  home kept in %s\n  last log lines:\n    %s" % (
                self.name, context, process.returncode, "\n  ".join(problems) or "no problem named", kept,
                "\n    ".join(err.decode(errors="replace").splitlines()[-15:]))
            return False
        return True

    def run_once(self, kill_after):
        """Runs the activity; kills it kill_after seconds into its writing
        (None: lets it end). Returns the seconds it wrote."""
        process = self.start("run")
        try:
            if read_line(process.stdout, 120) != "writing":
                raise RuntimeError("%s: the driver never started writing" % self.name)
            started = time.monotonic()
            if kill_after is None:
                process.communicate(timeout=300)
                if process.returncode != 0:
                    raise RuntimeError("%s: an uninterrupted run failed (exit %d)" %
                                       (self.name, process.returncode))
                return time.monotonic() - started
            time.sleep(kill_after)
            if process.poll() is None:
                self.killed_writing += 1
            process.kill()
            process.communicate(timeout=60)
            return time.monotonic() - started
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def main(self):
        try:
            # A clean start, then one whole run to learn how long the writing lasts.
            if not self.check("first start"):
                return
            self.writing_time = self.run_once(None)
            for k in range(self.args.first, self.args.first + self.args.kills):
                rng = random.Random("%d/%s/%d" % (self.args.seed, self.name, k))
                delay = rng.uniform(0.0, self.writing_time * 1.1)
                self.run_once(delay)
                self.kills += 1
                context = "after kill %d of seed %d, %.3f s into the writing" % (k, self.args.seed, delay)
                if not self.check(context):
                    return
        except Exception as error:  # reported with the others
            self.failure = "%s: %s" % (self.name, error)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("driver")
    parser.add_argument("--kills", type=int, default=int(os.environ.get("ORVEX_CRASH_KILLS", "10")))
    parser.add_argument("--seed", type=int, default=20)
    parser.add_argument("--first", type=int, default=0, help="number of the first kill")
    parser.add_argument("--activities", default=",".join(ACTIVITIES))
    parser.add_argument("--jobs", type=int, default=min(4, len(os.sched_getaffinity(0))))
    args = parser.parse_args()

    names = [n for n in args.activities.split(",") if n]
    unknown = set(names) - set(ACTIVITIES)
    if unknown:
        parser.error("unknown activities: %s" % ", ".join(sorted(unknown)))

    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="orvex-crash-")
    server = Server()
    try:
        server.post("_control/fault", [{"route": "movie", "target": movie, "kind": "throttle",
                                        "bytes_per_second": SLOW_BYTES_PER_SECOND} for movie in SLOW_MOVIES])
        activities = [Activity(n, os.path.abspath(args.driver), root, server, args) for n in names]
        pending = list(activities)
        lock = threading.Lock()

        def worker():
            while True:
                with lock:
                    if not pending:
                        return
                    activity = pending.pop(0)
                activity.main()

        threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        server.stop()

    failed = [a for a in activities if a.failure]
    for a in activities:
        print("%-12s %3d kills, %3d during the writing (%.2f s long), %3d left temporary files: %s" %
              (a.name, a.kills, a.killed_writing, a.writing_time, a.left_behind,
               "FAILED" if a.failure else "ok"))
    for a in failed:
        print(a.failure)
    print("seed %d, %.0f s in all" % (args.seed, time.monotonic() - started))

    for a in activities:
        if a.far:
            copied = os.stat(a.far).st_dev != os.stat(a.home).st_dev
            print("move: the other folder %s" % ("is on another file system (copied)" if copied else
                                                 "shares the file system (renamed only)"))

    if not failed:
        shutil.rmtree(root, ignore_errors=True)
        for a in activities:
            if a.far:
                shutil.rmtree(a.far, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
