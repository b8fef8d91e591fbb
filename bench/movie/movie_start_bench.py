#!/usr/bin/env python3
"""Starts the same movie again and again, and compares how long each start
takes from the request to the first frame on screen, for the first file of a
process and for later files, in three ways in turns on the same display:

- the component's load: orvex_movie_bench --start calls the movie component
  as the window calls it (load, looping off, play), in a window of the
  component alone, the first time 0.5 s after the component is made (its
  player may still be being made then);
- a chapter click in the window: orvex_movie_bench --click builds the
  program's main window with a large catalog and clicks the rows of two
  chapters whose movie file is that movie, in turns, through the toolkit's
  mouse events: the window leaves the view on show, runs its messages for
  100 ms, then shows the chapter's movie at its start;
- mpv: the mpv player runs idle with its window open and loads the same file
  over its IPC socket ("loadfile"); its start counts until it reports the
  playback started ("playback-restart", once its first frame is handed to its
  video output).

Needs a display (run it under xvfb-run), Debian's ffmpeg and mpv:

    xvfb-run -a -s "-screen 0 1920x1080x24" \\
        python3 bench/movie/movie_start_bench.py build-bench/bench/orvex_movie_bench

Each round starts a fresh process of each, the order turning every round;
every process asks for the movie --loads times, each on show 300 ms before
the next request. The picture is --width x --height in all three: the window
is sized so that its movie panel has that size.

For the component and the window it also reports how long the request's call
took (the load call; the click's handling, its 100 ms included), how long
drawing each start's first frame took (on the component's render thread), and
the longest the message thread was held from one request to the next: the
longest gap between the ticks of a 1 ms timer, less the time the thread stood
ready to run while the machine's processors were busy with other work (the
kernel's /proc/thread-self/schedstat), so that a loaded machine does not count
as the program's doing. Beside that, timed around each call itself: the
longest single call into libmpv the message thread made, and the names of any
calls it made that can wait for libmpv's own threads (there should be none).

The movie (a moving test pattern with a tone, H.264 and AAC in MP4, index
first, as the server's chapters are) is made in a temporary folder and
removed afterwards.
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

# The playback benchmark's movie maker, beside this script.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from movie_bench import make_movie  # noqa: E402

GOAL_RATIO = 1.5
GOAL_LATER_MS = 120.0
GOAL_STALL_MS = 33.0


FIGURE_KEYS = {"start_ms", "request_call_ms", "first_render_ms", "longest_stall_ms", "longest_hold_ms",
               "longest_mpv_call_ms", "picture", "waiting_mpv_calls"}


def run_program(bench, mode, movie, loads, size):
    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="null")
    out = subprocess.run([bench, mode, movie, str(loads)] + size, env=env, capture_output=True, timeout=300)
    if out.returncode != 0:
        sys.exit(f"orvex_movie_bench {mode} failed ({out.returncode}):\n{out.stdout.decode()}\n{out.stderr.decode()}")
    # The window also writes its own log lines there.
    figures = dict(line.split(" ", 1) for line in out.stdout.decode().splitlines()
                   if line.split(" ", 1)[0] in FIGURE_KEYS)
    waiting = figures.pop("waiting_mpv_calls", "none").strip()
    numbers = {key: [float(v) for v in value.split()] for key, value in figures.items()}
    numbers["waiting_mpv_calls"] = [] if waiting == "none" else waiting.split(",")
    return numbers


class MpvPlayer:
    """An idle mpv with its window open, driven over its IPC socket."""

    def __init__(self, folder, width, height):
        self.path = os.path.join(folder, "mpv.sock")
        self.process = subprocess.Popen(
            ["mpv", "--no-config", "--no-terminal", "--idle=yes", "--force-window=yes", "--keep-open=yes",
             "--vo=x11", "--ao=null", "--hwdec=no", f"--geometry={width}x{height}+0+0",
             f"--input-ipc-server={self.path}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                self.socket = socket.socket(socket.AF_UNIX)
                self.socket.connect(self.path)
                break
            except OSError:
                self.socket.close()
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.process.kill()
                    sys.exit("mpv did not open its IPC socket")
                time.sleep(0.05)
        self.buffer = b""
        # Its window is on screen before the first load, as the component's is.
        time.sleep(0.3)

    def _event(self, deadline):
        while b"\n" not in self.buffer:
            self.socket.settimeout(max(0.01, deadline - time.monotonic()))
            chunk = self.socket.recv(65536)
            if not chunk:
                sys.exit("mpv closed its IPC socket")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def start(self, movie):
        """Milliseconds from the load request to the playback started."""
        self.buffer = b""
        request = json.dumps({"command": ["loadfile", movie, "replace"]}).encode() + b"\n"
        started = time.monotonic()
        self.socket.sendall(request)
        deadline = started + 30
        while True:
            message = self._event(deadline)
            if message.get("event") == "playback-restart":
                return (time.monotonic() - started) * 1000.0
            if message.get("event") == "end-file" and message.get("reason") == "error":
                sys.exit("mpv could not play the movie")

    def close(self):
        self.socket.close()
        self.process.terminate()
        self.process.wait(timeout=10)


def run_mpv(folder, movie, loads, width, height):
    player = MpvPlayer(folder, width, height)
    try:
        starts = []
        for _ in range(loads):
            starts.append(player.start(movie))
            time.sleep(0.3)
        return starts
    finally:
        player.close()


def summary(values):
    values = sorted(values)
    return f"median {statistics.median(values):7.1f}  min {values[0]:7.1f}  max {values[-1]:7.1f}  ({len(values)})"


# The two ways the program is asked for a movie, and what they are called here.
PROGRAM_MODES = (("--start", "component load"), ("--click", "window click"))


def new_figures():
    return {"first": [], "later": [], "request_call": [], "render_first": [], "render_later": [],
            "gap_first": [], "gap_later": [], "hold_first": [], "hold_later": [],
            "call_first": [], "call_later": [], "waiting": set(), "picture": None}


def add_figures(ours, figures):
    ours["first"].append(figures["start_ms"][0])
    ours["later"] += figures["start_ms"][1:]
    ours["request_call"] += figures["request_call_ms"]
    for kind, key in (("render", "first_render_ms"), ("gap", "longest_stall_ms"),
                      ("hold", "longest_hold_ms"), ("call", "longest_mpv_call_ms")):
        ours[kind + "_first"].append(figures[key][0])
        ours[kind + "_later"] += figures[key][1:]
    ours["waiting"].update(figures["waiting_mpv_calls"])
    ours["picture"] = "x".join(str(int(v)) for v in figures["picture"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench", help="path of orvex_movie_bench")
    parser.add_argument("--rounds", type=int, default=7, help="fresh processes of each, in turns")
    parser.add_argument("--loads", type=int, default=6, help="loads in each process")
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--width", type=int, default=1280)
    parser.add_argument("--height", type=int, default=720)
    parser.add_argument("--smoke", action="store_true",
                        help="one short round on a small movie, to see that it runs; no goals")
    args = parser.parse_args()
    if args.smoke:
        args.rounds, args.loads, args.seconds, args.width, args.height = 1, 2, 2, 320, 240

    if not os.environ.get("DISPLAY"):
        sys.exit("no display: run under xvfb-run")

    ours = {mode: new_figures() for mode, _ in PROGRAM_MODES}
    theirs = {"first": [], "later": []}
    with tempfile.TemporaryDirectory(prefix="orvex-movie-start-") as folder:
        movie = os.path.join(folder, "chapter.mp4")
        make_movie(movie, args.seconds, args.width, args.height, 30)
        size = [str(args.width), str(args.height)]

        def run_mpv_round():
            starts = run_mpv(folder, movie, args.loads, args.width, args.height)
            theirs["first"].append(starts[0])
            theirs["later"] += starts[1:]

        contenders = [(lambda mode=mode: add_figures(ours[mode], run_program(args.bench, mode, movie,
                                                                             args.loads, size)))
                      for mode, _ in PROGRAM_MODES] + [run_mpv_round]
        # In turns, so that a busy moment of the machine weighs on all three.
        for round_number in range(args.rounds):
            shift = round_number % len(contenders)
            for run in contenders[shift:] + contenders[:shift]:
                run()

    print('to the first frame, first file')
    for mode, name in PROGRAM_MODES:
        print(f"  {name:34}{summary(ours[mode]['first'])}")
    print(f"  {'mpv':34}{summary(theirs['first'])}")
    print('to the first frame, later files')
    for mode, name in PROGRAM_MODES:
        print(f"  {name:34}{summary(ours[mode]['later'])}")
    print(f"  {'mpv':34}{summary(theirs['later'])}")

    for mode, name in PROGRAM_MODES:
        figures = ours[mode]
        print(f"{name} (picture {figures['picture']}):")
        rows = (
            ("load call" if mode == "--start" else "click handled", figures["request_call"]),
            ("first frame drawn, first file", figures["render_first"]),
            ("first frame drawn, later files", figures["render_later"]),
            ("longest gap, first file", figures["gap_first"]),
            ("longest gap, later files", figures["gap_later"]),
            ("longest hold, first file", figures["hold_first"]),
            ("longest hold, later files", figures["hold_later"]),
            ("longest libmpv call, first file", figures["call_first"]),
            ("longest libmpv call, later files", figures["call_later"]),
        )
        for label, values in rows:
            print(f"  {label:34}{summary(values)}")
        print(f"  {'libmpv calls that can wait':34}{', '.join(sorted(figures['waiting'])) or 'none'}")

    met_all = True
    for mode, name in PROGRAM_MODES:
        figures = ours[mode]
        ratios = {kind: statistics.median(figures[kind]) / statistics.median(theirs[kind])
                  for kind in ("first", "later")}
        later = statistics.median(figures["later"])
        goals = (
            (f"first file within {GOAL_RATIO} times mpv's", ratios["first"] <= GOAL_RATIO,
             f"{ratios['first']:.2f}"),
            (f"later files within {GOAL_RATIO} times mpv's", ratios["later"] <= GOAL_RATIO,
             f"{ratios['later']:.2f}"),
            (f"later files under {GOAL_LATER_MS:.0f} ms", later < GOAL_LATER_MS, f"{later:.1f} ms"),
            (f"message thread held at most {GOAL_STALL_MS:.0f} ms, first file",
             max(figures["hold_first"]) <= GOAL_STALL_MS, f"longest {max(figures['hold_first']):.1f} ms"),
            (f"message thread held at most {GOAL_STALL_MS:.0f} ms, later files",
             max(figures["hold_later"]) <= GOAL_STALL_MS, f"longest {max(figures['hold_later']):.1f} ms"),
            ("message thread never waits for libmpv's threads", not figures["waiting"],
             ", ".join(sorted(figures["waiting"])) or "no such call"),
        )
        for text, met, value in goals:
            print(f"goal, {name}: {text}: {'met' if met else 'MISSED'} ({value})")
            met_all = met_all and met

    return 0 if args.smoke or met_all else 1


if __name__ == "__main__":
    sys.exit(main())
