#!/usr/bin/env bash
# Runs inside the test command's session bus and virtual display.
set -euo pipefail
build=$1

# An unlocked keyring answers the credential-store tests without a prompt.
# The daemon goes to the background, unlocks (or creates) the "login" keyring
# with this password and then takes the Secret Service's name on the bus.
printf 'orvex-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null

owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 50); do owned && break; sleep 0.1; done

# Prove that a secret can be stored and read back without anybody answering a
# prompt; a keyring that waits for one would stall the credential tests.
probe="session-check-$$"
if ! printf '%s' "$probe" | timeout 10 secret-tool store --label="Orvex test session" orvex-test-session "$probe" ||
    [ "$(timeout 10 secret-tool lookup orvex-test-session "$probe")" != "$probe" ]; then
    echo "test-session: the keyring is not unlocked; the credential-store tests cannot run" >&2
    exit 1
fi
timeout 10 secret-tool clear orvex-test-session "$probe"

# A locale with a decimal comma, for the tests that prove no locale leaks into
# the files the program writes: made once from Debian's "locales" sources into
# the system's locale archive (a LOCPATH of our own would do without root, but
# the C library leaks its copy of that path, which the leak checker reports).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf8'; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" localedef -c -i de_DE -f UTF-8 de_DE.UTF-8 ||
        echo "test-session: cannot make the de_DE.UTF-8 locale (Debian's locales missing?)" >&2
fi

ctest --test-dir "$build" --output-on-failure -j "${ORVEX_TEST_JOBS:-$(nproc)}" "${@:2}"
