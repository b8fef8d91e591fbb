#!/usr/bin/env bash
# Runs inside the test command's session bus and virtual display.
set -euo pipefail
build=$1

# An unlocked keyring answers the credential-store tests without a prompt.
eval "$(printf 'orvex-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

ctest --test-dir "$build" --output-on-failure -j "${ORVEX_TEST_JOBS:-$(nproc)}"
