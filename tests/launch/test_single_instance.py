#!/usr/bin/env python3
"""Launches the real program twice under the display: the second launch exits
at once, the first keeps running with its one window."""
import os
import shutil
import signal
import subprocess
import sys
import time

from launching import fresh_home, wait_for, windows_of


def stop(process, failures, what):
    if process.poll() is None:
        process.send_signal(signal.SIGINT)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            failures.append("%s did not quit on SIGINT" % what)


def main():
    program = sys.argv[1]
    if not os.environ.get("DISPLAY"):
        print("no display: run through the project's test command")
        return 1

    home, env = fresh_home()
    failures = []
    first = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: len(windows_of(first.pid, env)) == 1, 60):
            failures.append("the first launch showed no window")

        # The second launch must give up at once and show nothing of its own.
        second = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        second_windows = []
        started = time.monotonic()
        while second.poll() is None and time.monotonic() - started < 30:
            second_windows = second_windows or windows_of(second.pid, env)
            time.sleep(0.1)
        took = time.monotonic() - started
        if second.poll() is None:
            second.kill()
            second.wait()
            failures.append("the second launch did not give up")
        elif second.returncode != 0:
            failures.append("the second launch exited with %d" % second.returncode)
        if took > 10:
            failures.append("the second launch took %.1f s to give up" % took)
        if second_windows:
            failures.append("the second launch showed a window")

        time.sleep(1)
        if first.poll() is not None:
            failures.append("the first instance ended when the second was launched")
        if len(windows_of(first.pid, env)) != 1:
            failures.append("expected one window, found %d" % len(windows_of(first.pid, env)))

        # Another user's lock folder is not ours: a launch with another
        # runtime folder is not stopped by this one.
        other = dict(env, XDG_RUNTIME_DIR=os.path.join(home, "other-run"))
        os.makedirs(other["XDG_RUNTIME_DIR"])
        third = subprocess.Popen([program], env=other, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: len(windows_of(third.pid, env)) == 1, 60):
            failures.append("a launch with its own lock folder was refused")
        if third.poll() is not None:
            failures.append("a launch with its own lock folder ended by itself")
        stop(third, failures, "the launch with its own lock folder")
    finally:
        stop(first, failures, "the first instance")

    # The same launch as the second one starts once the first has gone: it
    # was turned away by the running instance, not by anything else.
    again = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: len(windows_of(again.pid, env)) == 1, 60):
            failures.append("a launch after the first had quit showed no window")
    finally:
        stop(again, failures, "the launch after the first had quit")
        shutil.rmtree(home, ignore_errors=True)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
