#!/usr/bin/env bash
# Builds the test binaries under ThreadSanitizer and under AddressSanitizer
# with the undefined-behaviour checks, each in its own folder beside the main
# build (build-tsan, build-asan). The main build's tests sanitizer.* run them
# (tools/run-sanitized.sh); README.md says which run under which and why.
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
        tsan)
            sanitizer=thread
            targets=(engine_tests platform_tests)
            ;;
        asan)
            sanitizer=address
            targets=(engine_tests orvex_fuzz_replay frame_tests platform_tests window_tests orvex_web_helper)
            ;;
    esac
    mkdir -p "$build-$kind"
    (
        # Two test commands of one checkout build one after the other.
        flock 9
        # The stamp tells run-sanitized.sh which sources the binaries hold:
        # those older than the build's start. A build that fails, or is cut
        # short, leaves no stamp, and the tests skip rather than run what an
        # earlier build left.
        rm -f "$build-$kind/sources.stamp"
        touch "$build-$kind/sources.stamp.new"
        # Not "Release": JUCE adds -O3 to that configuration, after our -O1.
        cmake -S "$root" -B "$build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DORVEX_SANITIZER=$sanitizer >/dev/null
        cmake --build "$build-$kind" -j "$jobs" --target "${targets[@]}"
        mv "$build-$kind/sources.stamp.new" "$build-$kind/sources.stamp"
    ) 9>"$build-$kind/.build-lock"
done
