#!/bin/sh
# Cross-builds the Windows program and its tests with mingw-w64 into build-windows, runs the
# tests under Wine (headless, in a fresh prefix of the build folder), and compares the Windows
# program's whole runs with the Linux program's (tests/windows_runs.sh).
#
# Usage: tools/test_windows.sh LINUX_KORVEXA
set -eu
cd "$(dirname "$0")/.."
linux=$(realpath "$1")
build=build-windows
tools/need_packages.sh g++-mingw-w64-x86-64-posix wine64 wine googletest libtinygltf-dev nlohmann-json3-dev libstb-dev

cmake -S . -B $build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKORVEXA_WERROR=ON -DKORVEXA_GTEST_SOURCE=/usr/src/googletest \
    >/dev/null
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all
# A prefix of its own, made before anything runs in it: no display, no questions.
[ -d "$WINEPREFIX" ] || DISPLAY= wineboot --init >/dev/null 2>&1
cmake --build $build
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
ctest --test-dir $build --output-on-failure -j "$jobs"
# The zip holds the program, the licence, the README and the sample.
(cd $build && cpack >/dev/null)
python3 - $build/korvexa-*-win64.zip <<'PYTHON'
import sys, zipfile
names = {n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist() if "/" in n}
want = {"bin/korvexa.exe", "LICENSE.txt", "README.md", "examples/SHIP.ASC"}
if not want <= names:
    sys.exit("test_windows: the zip lacks %s" % sorted(want - names))
PYTHON
# Stopped after 20 minutes, a bound far above its time under Wine.
timeout -k 10 1200 bash tests/windows_runs.sh "$linux" $build/korvexa.exe . ../shared/corpus/asc ||
    { echo "test_windows: windows_runs failed, or did not end within 1200 s" >&2; exit 1; }
echo "test_windows: the Windows program passed"
