#!/usr/bin/env bash
# Sets up, builds and starts the program against the local catalog server
# with its sample courses. The server listens on 127.0.0.1:8765, the default
# server address the program is built with; it stops when the program ends.
# Only the program, its web helper and their data are built, so the first
# window does not wait for the tests, benchmarks and fuzzers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" --target OrvexPlayer --target orvex_web_helper
build=${ORVEX_BUILD_DIR:-$root/build}
port=${ORVEX_SERVER_PORT:-8765}

server_pid=
if ! python3 - "$port" <<'PY'
import socket, sys
s = socket.socket()
sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0 else 1)
PY
then
    coproc SERVER { exec python3 "$root/tools/server/server.py" --port "$port"; }
    server_pid=$SERVER_PID
    trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null' EXIT
    read -r first_line <&"${SERVER[0]}"
    echo "Catalog server: http://127.0.0.1:$port/ ($first_line)"
else
    echo "Something already listens on 127.0.0.1:$port; using it as the catalog server."
fi

"$build/bin/Orvex-Player"
