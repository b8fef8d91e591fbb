#!/usr/bin/env bash
# Builds the engine tests under ThreadSanitizer and under AddressSanitizer with
# the undefined-behaviour checks, each in its own folder beside the main build
# (build-tsan, build-asan). The main build's tests sanitizer.tsan and
# sanitizer.asan run them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVEX_BUILD_DIR:-$root/build}
jobs=${ORVEX_JOBS:-$(nproc)}
export CCACHE_SLOPPINESS=time_macros
# Paths below the checkout are hashed relative to it, so another checkout of
# the same sources (a second work tree, CI's clone) reuses the compiled objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

for kind in tsan asan; do
    case $kind in
        tsan) sanitizer=thread ;;
        asan) sanitizer=address ;;
    esac
    # Not "Release": JUCE adds -O3 to that configuration, after our -O1.
    cmake -S "$root" -B "$build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVEX_SANITIZER=$sanitizer >/dev/null
    cmake --build "$build-$kind" -j "$jobs" --target engine_tests orvex_fuzz_replay
done
