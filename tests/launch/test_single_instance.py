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

        started = time.monotonic()
        second = subprocess.run([program], env=env, capture_output=True, timeout=30)
        took = time.monotonic() - started
        if second.returncode != 0:
            failures.append("the second launch exited with %d" % second.returncode)
        if took > 10:
            failures.append("the second launch took %.1f s to give up" % took)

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
        third.send_signal(signal.SIGINT)
        third.wait(timeout=30)
    finally:
        if first.poll() is None:
            first.send_signal(signal.SIGINT)
            try:
                first.wait(timeout=30)
            except subprocess.TimeoutExpired:
                first.kill()
                failures.append("the first instance did not quit on SIGINT")
        shutil.rmtree(home, ignore_errors=True)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
