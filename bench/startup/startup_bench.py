#!/usr/bin/env python3
"""Start-up of the program, from launch to the main window shown with its
ready step run (no catalog yet), and on to the sign-in box a first start
opens, in fresh processes, with the share of each stage. The program answers
its boxes itself (the sign-in skipped, the server unreachable). Needs a
display, a session bus and an unlocked keyring, as the tests have them:

    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \\
        python3 bench/startup/startup_bench.py build-bench/bench/orvex_startup_bench

Each run gets a fresh temporary home folder (so a first start: no
preferences, no catalog copy); the first run, which warms the disk cache, is
not counted. The program reports the moment its first static initialiser ran
(every library loaded, relocated and initialised) and the moment main()
began, on the same monotonic clock as this script's launch. Goal: the median
under 500 ms.

Beside it, in turns, `mpv --idle --force-window` (Debian's mpv, its video
output x11 as in the movie benchmarks) is timed from its launch to its empty
window mapped on the display, and the program from its launch to its main
window mapped, watched the same way (the X server's map notifications on the
root window).
"""
import argparse
import ctypes
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

STAGES = ("process_to_main_ms", "toolkit_ms", "resources_ms", "preferences_ms", "engine_ms", "window_ms")
BEFORE_MAIN = ("launch_to_libraries_ms", "static_set_up_ms")
GOAL_MS = 500.0


def unlock_keyring(env):
    # The daemon unlocks (or makes) a keyring with this password and takes the
    # Secret Service's name; without it the credential store fails at once.
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                   input=b"orvex-bench", env=env, stdout=subprocess.DEVNULL, check=False)


class MapWatch:
    """The moments top-level windows are mapped on the display, from the
    X server's notifications on the root window (no window manager runs)."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no display")
        root = self.x.XDefaultRootWindow(self.display)
        self.x.XSelectInput(self.display, root, self.SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.display)
        self.fd = self.x.XConnectionNumber(self.display)
        self.event = (ctypes.c_long * 24)()

    def drain(self):
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, self.event)

    def wait_for_map(self, timeout_s):
        """The moment (ms, monotonic) the next top-level window is mapped, or None."""
        deadline = time.monotonic() + timeout_s
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, self.event)
                kind = ctypes.c_int.from_address(ctypes.addressof(self.event)).value
                # XMapEvent: type, serial, send_event, display, event, window, override_redirect.
                override = ctypes.c_int.from_address(ctypes.addressof(self.event) + 48).value
                if kind == self.MAP_NOTIFY and not override:
                    return time.monotonic() * 1000.0
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            select.select([self.fd], [], [], remaining)


def mpv_run(watch):
    """From mpv's launch to its idle window mapped, in ms."""
    watch.drain()
    start = time.monotonic() * 1000.0
    process = subprocess.Popen(["mpv", "--no-config", "--no-terminal", "--idle", "--force-window",
                                "--vo=x11", "--ao=null"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = watch.wait_for_map(30)
    process.terminate()
    process.wait(timeout=30)
    return None if mapped is None else mapped - start


def one_run(binary, env, watch=None):
    with tempfile.TemporaryDirectory(prefix="orvex-startup-") as home:
        run_env = dict(env, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
        run_env.pop("XDG_CONFIG_HOME", None)
        run_env.pop("XDG_DATA_HOME", None)
        os.makedirs(run_env["XDG_RUNTIME_DIR"], mode=0o700)
        # The program reports its moments on the same monotonic clock.
        if watch:
            watch.drain()
        start = time.monotonic() * 1000.0
        process = subprocess.Popen([binary], env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        mapped = watch.wait_for_map(60) if watch else None
        result = None
        for raw in process.stdout:
            line = raw.decode()
            if line.startswith("{"):
                result = json.loads(line)
        process.wait(timeout=60)
        if result is not None and result["ready"]:
            # From the launch (this script's fork and exec) to the ready step and to the box.
            result["launch_to_ready_ms"] = result["ready_at_ms"] - start
            result["launch_to_box_ms"] = result["sign_in_box_at_ms"] - start
            result["process_to_main_ms"] = result["main_at_ms"] - start
            result["launch_to_libraries_ms"] = result["libraries_ready_at_ms"] - start
            result["static_set_up_ms"] = result["main_at_ms"] - result["libraries_ready_at_ms"]
            result["launch_to_window_mapped_ms"] = mapped - start if mapped is not None else None
        return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--no-mpv", action="store_true", help="the program alone, without mpv beside it")
    args = parser.parse_args()

    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="null")
    unlock_keyring(env)
    watch = MapWatch()
    with_mpv = shutil.which("mpv") is not None and not args.no_mpv
    one_run(args.binary, env)  # warms the disk cache
    if with_mpv:
        mpv_run(watch)

    # The program and mpv in turns, the one that goes first changing every
    # round, so that a busy moment of the machine weighs on both.
    results, theirs = [], []
    for round_index in range(args.runs):
        ours_first = round_index % 2 == 0 or not with_mpv
        if ours_first:
            results.append(one_run(args.binary, env, watch))
        if with_mpv:
            theirs.append(mpv_run(watch))
        if not ours_first:
            results.append(one_run(args.binary, env, watch))
    results = [r for r in results if r and r["ready"]]
    theirs = [t for t in theirs if t is not None]
    if not results:
        print("no run reached the ready step", file=sys.stderr)
        return 1

    def spread(values):
        return f"{statistics.median(values):.1f} ms ({min(values):.0f}-{max(values):.0f})"

    total = statistics.median(r["launch_to_ready_ms"] for r in results)
    print(f"{len(results)} runs; median from launch to the window ready: {spread([r['launch_to_ready_ms'] for r in results])} "
          f"(goal under {GOAL_MS:.0f} ms: {'met' if total < GOAL_MS else 'NOT met'})")
    print(f"{'stage':<22}{'median ms':>10}{'share':>8}{'range':>16}")
    for stage in STAGES + BEFORE_MAIN + ("bench_set_up_ms",):
        values = [r[stage] for r in results]
        value = statistics.median(values)
        print(f"{stage[:-3]:<22}{value:>10.1f}{100.0 * value / total:>7.1f}%{min(values):>8.0f}-{max(values):.0f}")
    print(f"{'(window built, of window)':<22}{statistics.median(r['window_built_ms'] for r in results):>10.1f}")
    box = [r["launch_to_box_ms"] for r in results]
    print(f"from launch to the sign-in box: {spread(box)}")
    mapped = [r["launch_to_window_mapped_ms"] for r in results if r["launch_to_window_mapped_ms"] is not None]
    if mapped:
        print(f"from launch to the main window mapped: {spread(mapped)}")
    if theirs:
        print(f"mpv --idle --force-window, from launch to its window mapped: {spread(theirs)}")
        print(f"ratio, sign-in box over mpv's window: {statistics.median(box) / statistics.median(theirs):.2f}; "
              f"main window mapped over mpv's window: "
              f"{statistics.median(mapped) / statistics.median(theirs) if mapped else float('nan'):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
