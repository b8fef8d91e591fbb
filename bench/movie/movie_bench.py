#!/usr/bin/env python3
"""Plays the same movie in the movie component and in the mpv player, one after
the other on the same display, and compares them.

Needs a display (run it under xvfb-run), Debian's ffmpeg and mpv:

    xvfb-run -a -s "-screen 0 1920x1080x24" \\
        python3 bench/movie/movie_bench.py build-bench/bench/orvex_movie_bench

The movie (a moving test pattern with a tone, 1280x720, 30 frames a second,
H.264 and AAC in MP4) is made in a temporary folder and removed afterwards.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

GOALS = (
    ("cpu_ratio", "at most", 1.5),
    ("late_or_missing_percent", "at most", 1.0),
    ("render_median_ms", "below", 3.0),
)


def make_movie(path, seconds, width, height, fps):
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc=size={width}x{height}:rate={fps}:duration={seconds}",
         "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-shortest", "-movflags", "+faststart", path],
        check=True)


def median_text(values):
    return f"{statistics.median(float(value) for value in values):g}"


def run_measured(command, env=None):
    """Runs a command to its end; returns its output and its CPU seconds."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    # wait4 gives the child's own CPU time, all its threads included.
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    output = process.stdout.read().decode()
    errors = process.stderr.read().decode()
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed ({process.returncode}):\n{output}\n{errors}")
    return output, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench", help="path of orvex_movie_bench")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--width", type=int, default=1280)
    parser.add_argument("--height", type=int, default=720)
    parser.add_argument("--rounds", type=int, default=3,
                        help="plays in turns, each player this many times; medians are reported")
    parser.add_argument("--smoke", action="store_true",
                        help="one short round of a small movie, to see that it runs; no goals")
    args = parser.parse_args()
    if args.smoke:
        args.seconds, args.rounds, args.width, args.height = 2, 1, 320, 240

    if not os.environ.get("DISPLAY"):
        sys.exit("no display: run under xvfb-run")

    with tempfile.TemporaryDirectory(prefix="orvex-movie-bench-") as folder:
        movie = os.path.join(folder, "movie.mp4")
        make_movie(movie, args.seconds, args.width, args.height, args.fps)
        size = [str(args.width), str(args.height)]

        env = dict(os.environ, ORVEX_AUDIO_OUTPUT="null")
        runs, ours, theirs = [], [], []
        def play_ours():
            output, cpu = run_measured([args.bench, movie, str(args.fps)] + size, env)
            runs.append(dict(line.split(" ", 1) for line in output.splitlines() if " " in line))
            ours.append(cpu)

        def play_theirs():
            _, cpu = run_measured(
                ["mpv", "--no-config", "--no-terminal", "--vo=x11", "--ao=null", "--hwdec=no",
                 f"--geometry={args.width}x{args.height}+0+0", movie])
            theirs.append(cpu)

        # In turns, the one that goes first changing every round, so that a
        # busy moment of the machine weighs on both.
        for round_index in range(args.rounds):
            for play in ((play_ours, play_theirs) if round_index % 2 == 0 else (play_theirs, play_ours)):
                play()

    errors = [run["error"] for run in runs if run.get("error", "none") != "none"]
    if errors:
        sys.exit("the movie component reported an error: " + errors[0])

    figures = {}
    for key in (key for key in runs[0] if key != "error"):
        values = [float(run[key]) for run in runs]
        figures[key] = median_text(values)
        if len(values) > 1:
            figures[key + "_range"] = f"{min(values):g} to {max(values):g}"
    figures["cpu_s_each"] = " ".join(f"{cpu:.2f}" for cpu in ours)
    figures["mpv_cpu_s_each"] = " ".join(f"{cpu:.2f}" for cpu in theirs)
    ours, theirs = statistics.median(ours), statistics.median(theirs)

    figures["cpu_s"] = f"{ours:.2f}"
    figures["mpv_cpu_s"] = f"{theirs:.2f}"
    figures["cpu_ratio"] = f"{ours / theirs:.2f}"

    for key, value in figures.items():
        print(f"{key:26} {value}")

    failed = False
    for key, relation, limit in GOALS:
        value = float(figures[key])
        met = value <= limit if relation == "at most" else value < limit
        failed |= not met
        print(f"goal {key} {relation} {limit}: {'met' if met else 'MISSED'} ({value:g})")

    return 1 if failed and not args.smoke else 0


if __name__ == "__main__":
    sys.exit(main())
