#!/bin/sh
# Builds korvexa and converts the sample scene examples/SHIP.ASC, with its object list and
# material library, in build/sample/.
set -eu
cd "$(dirname "$0")/.."
tools/need_packages.sh cmake make g++ libtinygltf-dev nlohmann-json3-dev libstb-dev
cmake -S . -B build -DKORVEXA_TESTS=OFF >/dev/null
cmake --build build --target korvexa
rm -rf build/sample
mkdir -p build/sample
cp examples/* build/sample/
cd build/sample
KORVEXA="$PWD" ../korvexa ship
echo "The world is in $PWD/SHIP.WRL"
