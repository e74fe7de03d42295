#!/bin/sh
# Builds KORVEXA and runs every test: once with warnings as errors, once under AddressSanitizer
# and UndefinedBehaviorSanitizer. Installs the Debian packages of tools/packages.txt that are
# missing when run as root, and names them otherwise.
set -eu
cd "$(dirname "$0")/.."

missing=""
for package in $(grep -v '^#' tools/packages.txt); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing="$missing $package"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "run_tests: missing Debian packages:$missing" >&2
        echo "run_tests: install them with: sudo apt-get install$missing" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)
for variant in release sanitize; do
    if [ $variant = release ]; then flags=""; else flags="-DKORVEXA_SANITIZE=ON"; fi
    cmake -S . -B build-$variant -G Ninja -DKORVEXA_WERROR=ON $flags >/dev/null
    cmake --build build-$variant
    ctest --test-dir build-$variant --output-on-failure -j "$jobs"
done
echo "run_tests: all tests passed"
