# Building KORVEXA as WebAssembly with Debian's emscripten (package emscripten): the converter's
# very sources, with the POSIX platform layer on emscripten's in-memory file system, linked into
# a module that the page's worker and node run (web/CMakeLists.txt). Usage:
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake -DKORVEXA_TESTS=OFF
# (tools/build_web.sh).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# The byte kernels' SSE2 as WebAssembly SIMD, which every browser of today and node run: the
# 92 MB scene of bench/web_bench.js converts under node in 8.7 s instead of 12.3 s.
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -msse2")

# emcc's optimizer at link time is a node script that needs acorn (package node-acorn) from
# Debian's node folder.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)

# Node 20's fetch cannot load a module from a file, which emscripten 3.1.6 tries first.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)
