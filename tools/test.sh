#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that need a window run under a
# virtual display, with their own session bus and an unlocked credential
# store; every test process gets a temporary home folder. The engine tests
# also run built under ThreadSanitizer and AddressSanitizer (+ UBSan), as the
# tests sanitizer.tsan and sanitizer.asan. Arguments go to ctest
# (tools/test.sh -R window runs only the tests whose names match).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The benchmarks are built too: the tests labelled "bench" run each once.
bash "$root/tools/build.sh" -DORVEX_BUILD_BENCH=ON
# ORVEX_SANITIZERS=0 leaves the sanitizer builds out (their tests then skip):
# a quicker round while working on something else.
if [ "${ORVEX_SANITIZERS:-1}" != 0 ]; then
    bash "$root/tools/build-sanitizers.sh"
fi

build=${ORVEX_BUILD_DIR:-$root/build}
home=$(mktemp -d /tmp/orvex-tests-XXXXXX)
trap 'rm -rf "$home"' EXIT

export HOME=$home
export XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_DATA_HOME XDG_CONFIG_HOME
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=Europe/Rome

exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash "$root/tools/test-session.sh" "$build" "$@"
