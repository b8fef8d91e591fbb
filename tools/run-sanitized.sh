#!/usr/bin/env bash
# Runs a sanitizer build's engine tests: run-sanitized.sh tsan|asan <binary> [test options].
# Exits 77 (skipped) when the binary has not been built.
set -euo pipefail
kind=$1
binary=$2
shift 2

if [ ! -x "$binary" ]; then
    echo "not built: $binary (tools/build-sanitizers.sh builds it)"
    exit 77
fi

case $kind in
    tsan)
        export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
        # Some kernels randomise the address space more than ThreadSanitizer
        # can map around; without randomisation it always runs.
        if setarch "$(uname -m)" -R true 2>/dev/null; then
            exec setarch "$(uname -m)" -R "$binary" "$@"
        fi
        exec "$binary" "$@"
        ;;
    asan)
        # No input may make the program ask for more than 4 GB at once.
        export ASAN_OPTIONS="halt_on_error=1 exitcode=66 detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1 max_allocation_size_mb=4096"
        export UBSAN_OPTIONS="halt_on_error=1 exitcode=66 print_stacktrace=1"
        exec "$binary" "$@"
        ;;
    *)
        echo "usage: run-sanitized.sh tsan|asan <binary>" >&2
        exit 2
        ;;
esac
