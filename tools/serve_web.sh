#!/bin/sh
# Serves the page that tools/build_web.sh built, with python3's http.server on 127.0.0.1 only,
# and prints its address. Port 0 takes a free one; http.server's own line then names it. Ctrl-C
# stops it. Usage: serve_web.sh [BUILD [PORT]] (build-web and 8028 when not given)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-web}
port=${2:-8028}
if [ ! -f "$build/page/index.html" ]; then
    echo "serve_web: no page in $build/page: run tools/build_web.sh $build first" >&2
    exit 1
fi
[ "$port" = 0 ] || echo "KORVEXA's page: http://127.0.0.1:$port/"
exec python3 -u -m http.server --bind 127.0.0.1 --directory "$build/page" "$port"
