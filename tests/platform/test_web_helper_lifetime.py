"""The web helper ends with the program that started it: when its channel closes, and when that program dies
without a word (killed), WebKit's own processes included. Needs a display.

Usage: test_web_helper_lifetime.py PATH-TO-orvex-web-helper
"""

import os
import signal
import socket
import subprocess
import sys
import time
import unittest

HELPER = None


def gone(pid):
    """True when pid no longer runs (a zombie that nobody reaped counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (FileNotFoundError, ProcessLookupError):
                pass
    return found


def wait_until(condition, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def read_line(sock, seconds=20):
    sock.settimeout(seconds)
    data = b""
    while not data.endswith(b"\n"):
        chunk = sock.recv(1)
        if not chunk:
            break
        data += chunk
    return data.decode()


def channel_as_fd3(end):
    def prepare():
        os.dup2(end.fileno(), 3)
    return prepare


class WebHelperLifetime(unittest.TestCase):
    def start(self, command):
        ours, theirs = socket.socketpair()
        process = subprocess.Popen(command, preexec_fn=channel_as_fd3(theirs), pass_fds=(3, theirs.fileno()),
                                   stdout=subprocess.PIPE)
        theirs.close()
        self.addCleanup(ours.close)
        self.addCleanup(process.stdout.close)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        self.assertTrue(read_line(ours).startswith("ready "))
        return process, ours

    def load_blank(self, channel):
        channel.sendall(b"load about:blank\n")
        self.assertEqual("finished about:blank\n", read_line(channel))

    def test_closing_the_channel_ends_the_helper(self):
        helper, channel = self.start([HELPER, "--channel", "3"])
        self.load_blank(channel)
        webkit = children(helper.pid)
        self.assertTrue(webkit)

        channel.close()
        self.assertEqual(0, helper.wait(timeout=10))
        self.assertTrue(wait_until(lambda: all(gone(pid) for pid in webkit)))

    def test_helper_dies_with_its_parent(self):
        # A shell stands for the program: it starts the helper and is then killed.
        shell, channel = self.start(["sh", "-c", '"$0" --channel 3 & echo $!; wait', HELPER])
        helper = int(shell.stdout.readline())
        self.load_blank(channel)
        webkit = children(helper)

        os.kill(shell.pid, signal.SIGKILL)
        shell.wait()
        self.addCleanup(lambda: gone(helper) or os.kill(helper, signal.SIGKILL))
        # The channel stays open here: only the parent's death can end the helper.
        self.assertTrue(wait_until(lambda: gone(helper)))
        self.assertTrue(wait_until(lambda: all(gone(pid) for pid in webkit)))

    def test_helper_refuses_to_start_without_a_channel(self):
        result = subprocess.run([HELPER], capture_output=True, timeout=30)
        self.assertEqual(2, result.returncode)


if __name__ == "__main__":
    HELPER = sys.argv.pop(1)
    unittest.main()
