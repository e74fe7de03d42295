#!/bin/sh
# The full test command (and what .ci/run calls). Installs the Debian packages of
# tools/packages.txt, then builds KORVEXA four ways, each proving what no other does:
#   release    warnings as errors, every test (the root, package, fuzzing and page ones too)
#   sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, with the POSIX layer's portable
#              fallbacks in place of the Linux calls, every test: a fault of memory or undefined
#              behaviour can hide on any path, and the fallbacks must meet every case the Linux
#              calls meet; then its worlds against the release program's over random scenes,
#              which reach paths and inputs that no written case does
#   ARM64      cross-built, tests under qemu-aarch64 (tools/test_arm64.sh): another processor,
#              without SSE2, so that the byte kernels' scalar twins serve every test; then its
#              worlds against the release program's over random scenes
#   Windows    cross-built, tests under Wine, whole runs against the Linux program's
#              (tools/test_windows.sh), at the same time as ARM64
# The quick check while changing code is tools/check.sh.
set -eu
cd "$(dirname "$0")/.."

tools/need_packages.sh $(grep -v '^#' tools/packages.txt)

# A few at a time: some tests time a run in a terminal.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
for variant in release sanitize; do
    case $variant in
    release) flags="" ;;
    sanitize) flags="-DKORVEXA_SANITIZE=ON -DKORVEXA_POSIX_FALLBACKS=ON" ;;
    esac
    cmake -S . -B build-$variant -G Ninja -DKORVEXA_WERROR=ON $flags >/dev/null
    cmake --build build-$variant
    ctest --test-dir build-$variant --output-on-failure -j "$jobs"
done
python3 tools/compare_programs.py build-release/korvexa build-sanitize/korvexa 1000 1
# The two cross builds at once: each waits mostly on its emulator. ARM64's report follows.
tools/test_arm64.sh build-release/korvexa >build-release/test_arm64.log 2>&1 &
arm64=$!
windows=0
tools/test_windows.sh build-release/korvexa || windows=1
arm64_status=0
wait $arm64 || arm64_status=1
cat build-release/test_arm64.log
if [ $windows != 0 ] || [ $arm64_status != 0 ]; then
    echo "run_tests: the ARM64 or the Windows tests failed" >&2
    exit 1
fi
echo "run_tests: all tests passed"
