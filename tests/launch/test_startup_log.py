#!/usr/bin/env python3
"""Runs the real program once with logging enabled and a password digest left
in an old preferences file: the log on the Desktop covers the whole run, and
the digest ends up in the keyring, never in the preferences file or the log."""
import os
import shutil
import signal
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from launching import fresh_home, wait_for, windows_of
DIGEST = "0123456789abcdef0123456789abcdef"
KEYS = {"editorStartupWidth", "editorStartupHeight", "maximiseWindowAtStartup", "startupUsername",
        "startupUserId", "startupSidebarSize", "startupSidebarVisibility", "language",
        "moviesRootDirectory", "loggingEnabled"}


def keyring(action, preferences, env):
    return subprocess.run(["secret-tool", action, "xdg:schema", "org.quillora.OrvexPlayer",
                           "kind", "startup-password-hash", "preferences", preferences],
                          env=env, capture_output=True, text=True, timeout=30).stdout


def main():
    program = sys.argv[1]
    if not os.environ.get("DISPLAY"):
        print("no display: run through the project's test command")
        return 1

    home, env = fresh_home()
    os.makedirs(os.path.join(home, "Desktop"))
    data = os.path.join(home, ".local", "share", "Quillora", "Orvex-Player")
    os.makedirs(data)
    preferences = os.path.join(data, "preferences.xml")
    with open(preferences, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                '  <VALUE name="loggingEnabled" val="1"/>\n'
                '  <VALUE name="startupUsername" val="anna@example.org"/>\n'
                '  <VALUE name="startupPasswordHash" val="%s"/>\n</PROPERTIES>\n' % DIGEST)

    failures = []
    program_process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        if not wait_for(lambda: windows_of(program_process.pid, env), 60):
            failures.append("the program showed no window")
    finally:
        program_process.send_signal(signal.SIGINT)
        try:
            output = program_process.communicate(timeout=30)[0].decode(errors="replace")
        except subprocess.TimeoutExpired:
            program_process.kill()
            output = program_process.communicate()[0].decode(errors="replace")
            failures.append("the program did not quit on SIGINT")

    log_path = os.path.join(home, "Desktop", "Orvex-Player Log.txt")
    if not os.path.isfile(log_path):
        failures.append("no log on the Desktop")
    else:
        with open(log_path, errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
        if "Program started" not in lines:
            failures.append("the log lacks 'Program started'")
        if not lines or lines[-1] != "Program terminated":
            failures.append("the log does not end with 'Program terminated': %r" % lines[-3:])
        if DIGEST in "\n".join(lines):
            failures.append("the digest is in the log")
    if DIGEST in output:
        failures.append("the digest is in the program's output")

    with open(preferences) as f:
        text = f.read()
    keys = {v.get("name") for v in ElementTree.fromstring(text).iter("VALUE")}
    if DIGEST in text or "startupPasswordHash" in text:
        failures.append("the digest is still in the preferences file")
    if keys != KEYS:
        failures.append("the preferences file holds %s" % sorted(keys))
    if keyring("lookup", preferences, env) != DIGEST:
        failures.append("the keyring does not hold the digest")

    keyring("clear", preferences, env)
    shutil.rmtree(home, ignore_errors=True)

    for f in failures:
        print("FAIL:", f)
    if failures:
        print("program output:\n" + output)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
