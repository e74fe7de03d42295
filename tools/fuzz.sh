#!/bin/sh
# Fuzzes whole conversions: builds the libFuzzer target fuzz/korvexa_fuzz.cpp with clang
# (AddressSanitizer, UndefinedBehaviorSanitizer), replays the findings kept in fuzz/regressions,
# then fuzzes for the given time, seeded with fuzz/seeds, tests/fixtures and the real scenes of
# ../shared/corpus/asc beside the project when that folder is there (read in place, never
# copied).
#
# Usage: tools/fuzz.sh [SECONDS [BUILD_DIR [LIBFUZZER_OPTION...]]]
#   SECONDS     fuzzing time, 60 by default; 0 builds and replays only
#   BUILD_DIR   build-fuzz by default; new inputs collect in BUILD_DIR/corpus, and a failing
#               input is written to BUILD_DIR/findings/ (keep it in fuzz/regressions/)
# For instance, an hour on two cores: tools/fuzz.sh 3600 build-fuzz -fork=2
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
[ $# -gt 2 ] && shift 2 || set --

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVEXA_FUZZ=ON -DKORVEXA_SANITIZE=ON -DKORVEXA_TESTS=OFF >/dev/null
cmake --build "$build" --target korvexa_fuzz
fuzzer="$build/fuzz/korvexa_fuzz"

regressions=$(find fuzz/regressions -type f ! -name '.*' 2>/dev/null | sort)
if [ -n "$regressions" ]; then
    # shellcheck disable=SC2086 # one file per word
    "$fuzzer" $regressions 2>&1 | tail -n 1
fi
[ "$seconds" -gt 0 ] || exit 0

mkdir -p "$build/corpus" "$build/findings"
seeds="fuzz/seeds tests/fixtures"
[ -d ../shared/corpus/asc ] && seeds="$seeds ../shared/corpus/asc"
# shellcheck disable=SC2086 # one folder per word
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -dict=fuzz/korvexa.dict -artifact_prefix="$build/findings/" -print_final_stats=1 "$@" \
    "$build/corpus" $seeds
