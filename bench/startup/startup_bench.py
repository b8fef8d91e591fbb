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
not counted. The time to main() is the launch-to-ready time measured here
less the stages the program reports. Goal: the median under 500 ms.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

STAGES = ("process_to_main_ms", "toolkit_ms", "resources_ms", "preferences_ms", "engine_ms", "window_ms")
GOAL_MS = 500.0


def unlock_keyring(env):
    # The daemon unlocks (or makes) a keyring with this password and takes the
    # Secret Service's name; without it the credential store fails at once.
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                   input=b"orvex-bench", env=env, stdout=subprocess.DEVNULL, check=False)


def one_run(binary, env):
    with tempfile.TemporaryDirectory(prefix="orvex-startup-") as home:
        run_env = dict(env, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
        run_env.pop("XDG_CONFIG_HOME", None)
        run_env.pop("XDG_DATA_HOME", None)
        os.makedirs(run_env["XDG_RUNTIME_DIR"], mode=0o700)
        # The program reports its moments on the same monotonic clock.
        start = time.monotonic() * 1000.0
        process = subprocess.Popen([binary], env=run_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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
            inside = sum(result[stage] for stage in STAGES[1:])
            result["process_to_main_ms"] = result["launch_to_ready_ms"] - inside
        return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    env = dict(os.environ, ORVEX_AUDIO_OUTPUT="null")
    unlock_keyring(env)
    one_run(args.binary, env)  # warms the disk cache

    results = [r for r in (one_run(args.binary, env) for _ in range(args.runs)) if r and r["ready"]]
    if not results:
        print("no run reached the ready step", file=sys.stderr)
        return 1

    total = statistics.median(r["launch_to_ready_ms"] for r in results)
    print(f"{len(results)} runs; median from launch to the window ready: {total:.1f} ms "
          f"(goal under {GOAL_MS:.0f} ms: {'met' if total < GOAL_MS else 'NOT met'})")
    print(f"{'stage':<22}{'median ms':>10}{'share':>8}")
    for stage in STAGES:
        value = statistics.median(r[stage] for r in results)
        print(f"{stage[:-3]:<22}{value:>10.1f}{100.0 * value / total:>7.1f}%")
    print(f"{'(window built, of window)':<22}{statistics.median(r['window_built_ms'] for r in results):>10.1f}")
    box = statistics.median(r["launch_to_box_ms"] for r in results)
    print(f"median from launch to the sign-in box: {box:.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
