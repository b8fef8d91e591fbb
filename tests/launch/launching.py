"""What the launch tests share: a fresh home for the program, waiting, and
finding the program's own windows on the test display."""
import os
import subprocess
import tempfile
import time

TITLE = "Orvex-Player 1.36"


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def windows_of(pid, env):
    """The visible main windows of one process. Other launch tests may show
    windows with the same title at the same time: xdotool joins its conditions
    with "or" unless told "--all", so both must hold here."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^" + TITLE + "$"], env=env, capture_output=True, text=True)
    return out.stdout.split()


def fresh_home(prefix="orvex-launch-"):
    """A temporary home with its own runtime folder, and the environment
    that points the program at it."""
    home = tempfile.mkdtemp(prefix=prefix)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
    env.pop("XDG_DATA_HOME", None)
    os.makedirs(env["XDG_RUNTIME_DIR"])
    return home, env
