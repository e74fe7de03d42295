#!/bin/sh
# Builds the page into BUILD/page (build-web/page when not given): the converter compiled to
# WebAssembly with Debian's emscripten (cmake/toolchain-emscripten.cmake), the page's files from
# web/ and the packages of web/package-lock.json (npm ci). Installs the Debian packages it lacks
# as root (tools/need_packages.sh). tools/serve_web.sh serves the result. Usage: build_web.sh
# [BUILD]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-web}

tools/need_packages.sh cmake ninja-build emscripten node-acorn libtinygltf-dev nlohmann-json3-dev libstb-dev
command -v npm >/dev/null || tools/need_packages.sh npm

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-emscripten.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKORVEXA_TESTS=OFF -DKORVEXA_WERROR=ON >/dev/null
cmake --build "$build" --target korvexa korvexa_page
echo "build_web: the page is in $build/page; tools/serve_web.sh $build serves it"
