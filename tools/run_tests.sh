#!/bin/sh
# Builds KORVEXA and runs every test: once with warnings as errors, once under AddressSanitizer
# and UndefinedBehaviorSanitizer, and once with the byte kernels' scalar twins in place of SSE2.
# The Debian packages of tools/packages.txt come first.
set -eu
cd "$(dirname "$0")/.."

tools/need_packages.sh $(grep -v '^#' tools/packages.txt)

# A few at a time: some tests time a run in a terminal.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
for variant in release sanitize scalar; do
    case $variant in
    release) flags="" ;;
    sanitize) flags="-DKORVEXA_SANITIZE=ON" ;;
    scalar) flags="-DKORVEXA_SCALAR=ON" ;;
    esac
    cmake -S . -B build-$variant -G Ninja -DKORVEXA_WERROR=ON $flags >/dev/null
    cmake --build build-$variant
    ctest --test-dir build-$variant --output-on-failure -j "$jobs"
done
echo "run_tests: all tests passed"
