"""The installed layout: `cmake --install` into a fresh prefix puts the
program beside its web helper, the manuals in the program's data folder, a
desktop entry that validates and names the installed program, and the icon."""
import os
import re
import subprocess

from desktop import Failure

MANUALS = ("Manuale Orvex-Player.pdf", "Orvex-Player Manual.pdf")


def check_pdf(path):
    """A whole PDF: its header, its cross-reference table where the trailer
    says, an entry at the offset of every object, and at least one page."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"%PDF-1.") or not data.rstrip().endswith(b"%%EOF"):
        raise Failure("%s is not a PDF" % path)
    xref = int(re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", data).group(1))
    if data[xref:xref + 4] != b"xref":
        raise Failure("%s: the cross-reference table is not where the trailer says" % path)
    count = int(re.match(rb"xref\s+0\s+(\d+)", data[xref:]).group(1))
    entries = re.findall(rb"(\d{10}) (\d{5}) n ", data[xref:])
    if len(entries) != count - 1:
        raise Failure("%s: %d objects listed, %d expected" % (path, len(entries), count - 1))
    for number, (offset, _) in enumerate(entries, 1):
        if not data[int(offset):].startswith(b"%d 0 obj" % number):
            raise Failure("%s: object %d is not at its listed offset" % (path, number))
    if not re.search(rb"/Type /Page\b", data):
        raise Failure("%s has no page" % path)


def check_installation(cmake, build, prefix):
    result = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise Failure("cmake --install failed:\n" + result.stdout + result.stderr)

    program = os.path.join(prefix, "bin", "Orvex-Player")
    for path in (program, os.path.join(prefix, "bin", "orvex-web-helper")):
        if not os.access(path, os.X_OK):
            raise Failure(path + " is not installed as a program")
    for name in MANUALS:
        check_pdf(os.path.join(prefix, "share", "orvex-player", name))
    icon = os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", "orvex-player.svg")
    if not os.path.isfile(icon):
        raise Failure("no icon at " + icon)

    entry = os.path.join(prefix, "share", "applications", "orvex-player.desktop")
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=60)
    if result.returncode != 0 or "error" in result.stdout.lower():
        raise Failure("the desktop entry does not validate:\n" + result.stdout + result.stderr)
    with open(entry) as f:
        lines = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    if lines.get("Exec") != '"%s"' % program or lines.get("Icon") != "orvex-player":
        raise Failure("the desktop entry starts %r with the icon %r" % (lines.get("Exec"), lines.get("Icon")))
