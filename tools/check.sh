#!/bin/sh
# The quick check while changing code: one Release build with warnings as errors, and every test
# that needs no root, no cross toolchain, no long fuzzing, no page (label web: the page is built
# with emscripten and driven in Chromium, minutes more; `ctest --test-dir BUILD_DIR -L web` runs
# those) and no packages from the npm registry (label npm: the glTF validator and three.js). The full test command is tools/run_tests.sh. Installs nothing: a suite whose tool
# is missing is left out, and configure's line "Tests left out: ..." says which and why.
#
# Usage: tools/check.sh [BUILD_DIR]   (default build-check)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-check}
generator=""
command -v ninja >/dev/null && generator="-G Ninja"
configured=$(cmake -S . -B "$build" $generator -DCMAKE_BUILD_TYPE=Release -DKORVEXA_WERROR=ON) ||
    { echo "$configured"; exit 1; }
echo "$configured" | grep -E '^-- Tests' || true
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
# A few at a time: some tests time a run in a terminal.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE 'root|fuzz|web|npm'
echo "check: passed"
