#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that need a window run under a
# virtual display, with their own session bus and an unlocked credential
# store; every test process gets a temporary home folder. The test binaries
# also run built under AddressSanitizer (+ UBSan) and ThreadSanitizer, as the
# tests sanitizer.* (README.md says which under which). Arguments go to ctest:
# tools/test.sh -L window runs the window tests, tools/test.sh -R '^sanitizer'
# the sanitizer tests; a pattern that selects no test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Everything of this run lives in one folder of its own, the temporary folder
# of every program it starts included: another run beside it (another
# checkout, another developer) neither sees nor changes it.
run=$(mktemp -d -t orvex-tests-XXXXXX)
trap 'rm -rf "$run"' EXIT

# The benchmarks are built too: the tests labelled "bench" run each once.
bash "$root/tools/build.sh" -DORVEX_BUILD_BENCH=ON
# ORVEX_SANITIZERS=0 leaves the sanitizer builds out (their tests then skip):
# a quicker round while working on something else.
export ORVEX_SANITIZERS=${ORVEX_SANITIZERS:-1}
if [ "$ORVEX_SANITIZERS" != 0 ]; then
    bash "$root/tools/build-sanitizers.sh"
fi

build=${ORVEX_BUILD_DIR:-$root/build}
export HOME=$run/home
export TMPDIR=$run/tmp
export XDG_RUNTIME_DIR=$run/runtime
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_DATA_HOME XDG_CONFIG_HOME
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/Rome

exec dbus-run-session -- bash "$root/tools/own-display.sh" \
    bash "$root/tools/test-session.sh" "$build" --no-tests=error "$@"
