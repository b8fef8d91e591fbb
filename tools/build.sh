#!/usr/bin/env bash
# Installs what is missing, then configures and builds the program and the
# tests in build/ (Release). "--target NAME" (repeatable) builds only those
# targets and what they need; the other arguments go to CMake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"

targets=()
configure=()
while [ $# -gt 0 ]; do
    if [ "$1" = --target ] && [ $# -ge 2 ]; then
        targets+=(--target "$2")
        shift 2
    else
        configure+=("$1")
        shift
    fi
done

build=${ORVEX_BUILD_DIR:-$root/build}
jobs=${ORVEX_JOBS:-$(nproc)}
export CCACHE_SLOPPINESS=time_macros
# Paths below the checkout are hashed relative to it, so another checkout of
# the same sources (a second work tree, CI's clone) reuses the compiled objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

mkdir -p "$build"
(
    # Two commands of one checkout (a test run, the program) build one after the other.
    flock 9
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
    cmake --build "$build" -j "$jobs" "${targets[@]}"
) 9>"$build/.build-lock"
