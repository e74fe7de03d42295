#!/bin/sh
# Builds KORVEXA and runs every test: once with warnings as errors, once under AddressSanitizer
# and UndefinedBehaviorSanitizer, once with the byte kernels' scalar twins in place of SSE2, and
# once with the POSIX layer's portable fallbacks in place of the Linux calls; then cross-builds
# for ARM64 Linux (tests under qemu-aarch64) and for Windows (tests under Wine, and the Windows
# program's whole runs against the Linux program's). The Debian packages of tools/packages.txt
# come first.
set -eu
cd "$(dirname "$0")/.."

tools/need_packages.sh $(grep -v '^#' tools/packages.txt)

# A few at a time: some tests time a run in a terminal.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
for variant in release sanitize scalar fallbacks; do
    case $variant in
    release) flags="" ;;
    sanitize) flags="-DKORVEXA_SANITIZE=ON" ;;
    scalar) flags="-DKORVEXA_SCALAR=ON" ;;
    fallbacks) flags="-DKORVEXA_POSIX_FALLBACKS=ON" ;;
    esac
    cmake -S . -B build-$variant -G Ninja -DKORVEXA_WERROR=ON $flags >/dev/null
    cmake --build build-$variant
    ctest --test-dir build-$variant --output-on-failure -j "$jobs"
done
tools/test_arm64.sh
tools/test_windows.sh build-release/korvexa
echo "run_tests: all tests passed"
