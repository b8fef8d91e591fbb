#!/usr/bin/env bash
# A fuzzing campaign on one parser of outside data:
#   tools/fuzz.sh <target> [seconds] [more libFuzzer options]
# Targets: catalog_xml info_xml transcript token_list zip image preferences_value
# preferences_file search_index test_site (fuzz/FuzzTargets.cpp).
# Needs clang and its runtime (Debian: clang, libclang-rt-14-dev). Builds
# build-fuzz with clang, AddressSanitizer, the undefined-behaviour checks and
# libFuzzer, starts from the seed corpus fuzz/corpus/<target>, keeps what it
# learns in build-fuzz/corpus/<target> and writes each crash, hang or leak to
# build-fuzz/findings/<target>/. Once mended, copy the finding into
# fuzz/corpus/<target>, where the test command replays it for ever after.
# ORVEX_FUZZ_JOBS=N runs N fuzzing processes at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: tools/fuzz.sh <target> [seconds] [libFuzzer options]}
seconds=${2:-600}
shift $(( $# < 2 ? $# : 2 ))
build=${ORVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVEX_FUZZ=ON -DORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${ORVEX_JOBS:-$(nproc)}" --target "fuzz_$target"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=4096
    -artifact_prefix="$findings/" -print_final_stats=1)
dictionary=$root/fuzz/dictionaries/$target.dict
[ -f "$dictionary" ] && options+=(-dict="$dictionary")
jobs=${ORVEX_FUZZ_JOBS:-1}
[ "$jobs" -gt 1 ] && options+=(-jobs="$jobs" -workers="$jobs")

export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 max_allocation_size_mb=4096 allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
cd "$findings"
exec "$build/fuzz/fuzz_$target" "${options[@]}" "$@" "$corpus" "$root/fuzz/corpus/$target"
