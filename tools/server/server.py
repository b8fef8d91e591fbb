#!/usr/bin/env python3
"""Orvex-Player's local catalog server: the sample library, and scripted faults for tests.

    python3 tools/server/server.py [--port N] [--content DIR] [--cache DIR] [--setup FILE] [--verbose]

Binds 127.0.0.1 only. The first line on standard output is "PORT <n>". SIGTERM or SIGINT stop it.
See README.md beside this file for the routes and the control interface.
"""

import argparse
import errno
import json
import signal
import sys
import threading
import time
from http.server import ThreadingHTTPServer
from pathlib import Path

from handler import Handler
from library import Library
from state import BadRequest, ServerState

HERE = Path(__file__).resolve().parent


class OrvexServer(ThreadingHTTPServer):
    allow_reuse_address = True    # a test may stop the server and start it again on the same port at once
    daemon_threads = True         # stalled answers must not keep the process alive
    block_on_close = False

    def __init__(self, port, library, state, verbose):
        self.library, self.state, self.verbose = library, state, verbose
        super().__init__(("127.0.0.1", port), Handler)


def bind(port, library, state, verbose, patience=10.0):
    """Binds, retrying for a while when a fixed port is still held by a process that is ending."""
    deadline = time.monotonic() + patience
    while True:
        try:
            return OrvexServer(port, library, state, verbose)
        except OSError as error:
            if error.errno != errno.EADDRINUSE or port == 0 or time.monotonic() > deadline:
                raise
            time.sleep(0.2)


def main():
    parser = argparse.ArgumentParser(description="Local catalog server with sample content.")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free port)")
    parser.add_argument("--content", default=str(HERE / "content"), help="folder holding content.json")
    parser.add_argument("--cache", default=None, help="folder for generated media (default CONTENT/generated)")
    parser.add_argument("--setup", default=None, help="JSON file: faults, chapter changes, upgrade offer")
    parser.add_argument("--verbose", action="store_true", help="log every request to standard error")
    args = parser.parse_args()

    library = Library(args.content, args.cache)
    state = ServerState(library.content.get("upgrade", {"version": "1.36", "extension": "zip"}))
    if args.setup:
        try:
            state.setup(json.loads(Path(args.setup).read_text(encoding="utf-8")), library.movies)
        except (OSError, ValueError, BadRequest) as error:
            print("cannot use setup file %s: %s" % (args.setup, error), file=sys.stderr)
            return 2

    try:
        server = bind(args.port, library, state, args.verbose)
    except OSError as error:
        print("cannot listen on 127.0.0.1:%d: %s" % (args.port, error), file=sys.stderr)
        return 2

    # The handler only appends to a list: setting a threading.Event from a
    # signal handler can deadlock when the signal lands while the main thread
    # holds the event's own lock inside wait().
    stopping = []
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stopping.append(True))
    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    worker.start()
    print("PORT %d" % server.server_address[1], flush=True)
    while not stopping:
        time.sleep(0.2)
    server.shutdown()
    state.reset(keep_requests=True)   # lets stalled and delayed answers go
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
