#!/usr/bin/env bash
# Installs what is missing, then configures and builds the program and the
# tests in build/ (Release). "--target NAME" (repeatable) builds only those
# targets and what they need; the other arguments go to CMake's configure step,
# which runs only when the build folder is not configured yet or its cache
# lacks one of them.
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

settings=(-G Ninja -DCMAKE_BUILD_TYPE=Release "${configure[@]}")

# Whether the build folder is configured for this checkout with every
# setting given here. Then configuring again would change nothing: the build
# tool itself runs CMake again when a CMake file or a globbed folder changed.
is_configured() {
    local cache=$build/CMakeCache.txt line key
    [ -f "$cache" ] && [ -f "$build/build.ninja" ] || return 1
    # Packages installed or removed since then may change what CMake finds.
    [ ! /var/lib/dpkg/status -nt "$cache" ] || return 1
    declare -A entries=()
    while IFS= read -r line; do
        case $line in '' | '#'* | '//'*) continue ;; esac
        key=${line%%=*}
        entries[${key%%:*}]=${line#*=}
    done <"$cache"
    [ "${entries[CMAKE_HOME_DIRECTORY]:-}" = "$root" ] || return 1
    [ "${entries[CMAKE_GENERATOR]:-}" = Ninja ] || return 1

    local setting name value
    for setting in "${settings[@]}"; do
        case $setting in
            -G | Ninja) continue ;;
            -D?*=*)
                name=${setting#-D}
                value=${name#*=}
                name=${name%%=*}
                name=${name%%:*}
                [ -n "${entries[$name]+set}" ] && [ "${entries[$name]}" = "$value" ] || return 1
                ;;
            *) return 1 ;; # anything else: CMake's to judge
        esac
    done
}

mkdir -p "$build"
(
    # Two commands of one checkout (a test run, the program) build one after the other.
    flock 9
    if ! is_configured; then
        cmake -S "$root" -B "$build" "${settings[@]}" >/dev/null
    fi
    cmake --build "$build" -j "$jobs" "${targets[@]}"
) 9>"$build/.build-lock"
