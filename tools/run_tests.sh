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
# The two cross builds at once: each waits mostly on its emulator. Each writes a log, shown
# after both end, a failed one last, so that the end of the output names what failed.
tools/test_arm64.sh build-release/korvexa >build-release/test_arm64.log 2>&1 &
arm64=$!
windows_status=0
tools/test_windows.sh build-release/korvexa >build-release/test_windows.log 2>&1 || windows_status=1
arm64_status=0
wait $arm64 || arm64_status=1
failed=""
for name in arm64 windows; do
    eval status=\$${name}_status
    if [ "$status" = 0 ]; then cat build-release/test_$name.log; else failed="$failed $name"; fi
done
for name in $failed; do
    echo "run_tests: ---- the $name log ----"
    cat build-release/test_$name.log
    echo "run_tests: ---- what failed in the $name log ----"
    grep -E 'Failed|Timeout|Not Run|FAILED|[Ee]rror|fail' build-release/test_$name.log | tail -n 40
done
if [ -n "$failed" ]; then
    echo "run_tests: failed:$failed (logs above, in build-release/test_*.log)" >&2
    exit 1
fi
echo "run_tests: all tests passed"
