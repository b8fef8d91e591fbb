#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh"
build=${ORVEX_BUILD_DIR:-$root/build}
exec "$build/Orvex-Player"
