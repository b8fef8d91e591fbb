#!/usr/bin/env bash
# Runs a command on a virtual X server of its own: own-display.sh <command> [args].
# Window tests press real keys and read the screen; on one shared display, two
# tests run side by side would take each other's keyboard focus and cover each
# other's windows. The server picks a free display number itself (-displayfd),
# so any number of these can start at once.
set -uo pipefail

fifo=$(mktemp -u -t orvex-display-XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
number=""
read -r -t 30 number <"$fifo" || true
rm -f "$fifo"
if [ -z "$number" ]; then
    echo "own-display: the virtual X server did not start" >&2
    kill "$server" 2>/dev/null
    exit 1
fi

DISPLAY=:$number "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
