#!/bin/sh
# build.sh SOURCE_DIR BUILD: builds the page into BUILD with tools/build_web.sh, for the page's
# tests. Exits 77 (skipped) when emscripten or node is missing.
set -eu
for tool in emcc node npm; do
    if ! command -v $tool >/dev/null; then
        echo "web build: no $tool (tools/packages.txt lists emscripten, node-acorn): skipped"
        exit 77
    fi
done
exec sh "$1/tools/build_web.sh" "$2"
