#!/bin/sh
# The full test command (and what .ci/run calls). Installs the Debian packages of
# tools/packages.txt, then builds KORVEXA seven ways, each proving what no other does:
#   release    warnings as errors, every test (the root, package and fuzzing ones too)
#   sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, every test: a fault of memory
#              or undefined behaviour can hide on any path, so every path runs under them
#   scalar     the byte kernels' scalar twins in place of SSE2: the tests of what the kernels
#              serve (text operations, line files, phase 1 and 2) and the release program's
#              worlds against this one's over random scenes
#   fallbacks  the POSIX layer's portable fallbacks in place of the Linux calls: the file
#              services, the fault sweep and the suites that meet the system's failures
#   threads    ThreadSanitizer: the tests of the reader and writer threads, of the line files
#              they serve, of interrupts, and whole runs through them
#   ARM64      cross-built, tests under qemu-aarch64 (tools/test_arm64.sh)
#   Windows    cross-built, tests under Wine, whole runs against the Linux program's
#              (tools/test_windows.sh), at the same time as ARM64
# The quick check while changing code is tools/check.sh.
set -eu
cd "$(dirname "$0")/.."

tools/need_packages.sh $(grep -v '^#' tools/packages.txt)

# A few at a time: some tests time a run in a terminal.
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
kernel_tests='^(TextOps|ShortText|ReadLine|LineFile|IoStatus|SceneScan|Compactor|Materials|Examples/Golden)\.'
fallback_tests='^(DosNames|FileExists|FaultSweep|Security|Interrupts)\.|^(guard_runs|interrupt_runs|os_faults)$'
thread_tests='^(ReadAhead|ReadAheadInterrupts|WriteBehind|Overlap|ReadLine|LineFile|Interrupts|Examples/Golden)\.|^(guard_runs|os_faults)$'
for variant in release sanitize scalar fallbacks threads; do
    case $variant in
    release) flags="" only="" ;;
    sanitize) flags="-DKORVEXA_SANITIZE=ON" only="" ;;
    scalar) flags="-DKORVEXA_SCALAR=ON" only=$kernel_tests ;;
    fallbacks) flags="-DKORVEXA_POSIX_FALLBACKS=ON" only=$fallback_tests ;;
    threads) flags="-DKORVEXA_TSAN=ON" only=$thread_tests ;;
    esac
    cmake -S . -B build-$variant -G Ninja -DKORVEXA_WERROR=ON $flags >/dev/null
    cmake --build build-$variant
    if [ -n "$only" ]; then
        ctest --test-dir build-$variant --output-on-failure -j "$jobs" -R "$only"
    else
        ctest --test-dir build-$variant --output-on-failure -j "$jobs"
    fi
done
python3 tools/compare_programs.py build-release/korvexa build-scalar/korvexa 1000 1
# The two cross builds at once: each waits mostly on its emulator. ARM64's report follows.
tools/test_arm64.sh >build-release/test_arm64.log 2>&1 &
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
