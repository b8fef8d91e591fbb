#!/usr/bin/env bash
# Runs a test binary of a sanitizer build with that sanitizer's options:
#     run-sanitized.sh tsan|asan <binary> [test options]
# or a command that starts such a binary (a test script), with the same options:
#     run-sanitized.sh tsan|asan --with <binary> <command> [arguments]
# Exits 77 (skipped) when the run leaves the sanitizer builds out
# (ORVEX_SANITIZERS=0), when the binary has not been built, and when a source
# is newer than its build: a build that tools/build-sanitizers.sh did not
# bring up to date is never run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
shift
if [ "${1:-}" = --with ]; then
    binary=$2
    shift 2
    command=("$@")
else
    binary=$1
    shift
    command=("$binary" "$@")
fi

if [ "${ORVEX_SANITIZERS:-1}" = 0 ]; then
    echo "left out of this run (ORVEX_SANITIZERS=0)"
    exit 77
fi
if [ ! -x "$binary" ]; then
    echo "not built: $binary (tools/build-sanitizers.sh builds it)"
    exit 77
fi

# The build folder is the binary's nearest folder with a CMake cache.
build=$(dirname "$binary")
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do
    build=$(dirname "$build")
done
stamp=$build/sources.stamp
if [ ! -f "$stamp" ]; then
    echo "not finished: $build (tools/build-sanitizers.sh builds it)"
    exit 77
fi
newer=$(find "$root/CMakeLists.txt" "$root/cmake" "$root/source" "$root/tests" "$root/fuzz" \
    "$root/resources" "$root/tools/resource-maker" -newer "$stamp" -type f \
    -not -path '*/__pycache__/*' -print -quit)
if [ -n "$newer" ]; then
    echo "out of date: $newer is newer than $build (tools/build-sanitizers.sh builds it again)"
    exit 77
fi

# The time limit that ctest gives this run (its seconds), as the moment it
# ends: the test binaries end their waits early enough to report and exit
# before it (TestEnvironment::limitWait), and their child processes share it.
if [ -n "${ORVEX_TEST_SECONDS:-}" ]; then
    export ORVEX_TEST_DEADLINE_MS=$(($(date +%s%3N) + ORVEX_TEST_SECONDS * 1000))
fi

case $kind in
    tsan)
        export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/tools/sanitizers/tsan-suppressions.txt"
        # Some kernels randomise the address space more than ThreadSanitizer
        # can map around; without randomisation it always runs.
        if setarch "$(uname -m)" -R true 2>/dev/null; then
            exec setarch "$(uname -m)" -R "${command[@]}"
        fi
        exec "${command[@]}"
        ;;
    asan)
        # No input may make the program ask for more than 4 GB at once.
        export ASAN_OPTIONS="halt_on_error=1 exitcode=66 detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1 max_allocation_size_mb=4096"
        export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan-suppressions.txt print_suppressions=0"
        export UBSAN_OPTIONS="halt_on_error=1 exitcode=66 print_stacktrace=1 suppressions=$root/tools/sanitizers/ubsan-suppressions.txt"
        exec "${command[@]}"
        ;;
    *)
        echo "usage: run-sanitized.sh tsan|asan [--with] <binary> ..." >&2
        exit 2
        ;;
esac
