#!/bin/sh
# The glTF run against the world run: for scenes of 10 and 100 MB made by make_big_scene, the
# median time of korvexa NAME and of korvexa --glb NAME over some rounds (taken in turn, after a
# warm-up), their ratio, the peak memory of each (/usr/bin/time), and the GLB's size.
#
# Usage: bench/gltf_bench.sh [KORVEXA [DATA]]
#   KORVEXA  the program, build-release/korvexa by default
#   DATA     the folder for the scenes and their outputs, /tmp/korvexa-gltf-bench by default
#   BENCH_SIZES (default "10 100", in MB) and BENCH_ROUNDS (default 5) set what is measured.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
korvexa=$(realpath "${1:-$here/../build-release/korvexa}")
data=${2:-/tmp/korvexa-gltf-bench}
sizes=${BENCH_SIZES:-10 100}
rounds=${BENCH_ROUNDS:-5}
mkdir -p "$data"
[ -x "$data/make_big_scene" ] || c++ -O2 -o "$data/make_big_scene" "$here/make_big_scene.cpp"
export KORVEXA_NOSPLASH=1 KORVEXA="$data/nolibrary"
mkdir -p "$KORVEXA"

# The seconds one run takes, as a wall-clock difference of date +%s.%N.
run_time() {
    start=$(date +%s.%N)
    "$korvexa" "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %10s %10s %7s %12s %12s %10s\n' scene world_s glb_s ratio world_peak glb_peak glb_size
for size in $sizes; do
    scene="$data/S$size"
    [ -f "$scene.ASC" ] || "$data/make_big_scene" "$scene.ASC" "$size" 1
    cd "$data"
    run_time "S$size" >/dev/null
    run_time --glb "S$size" >/dev/null
    : >"$data/world.times"
    : >"$data/glb.times"
    i=0
    while [ $i -lt "$rounds" ]; do
        run_time "S$size" >>"$data/world.times"
        run_time --glb "S$size" >>"$data/glb.times"
        i=$((i + 1))
    done
    world=$(median <"$data/world.times")
    glb=$(median <"$data/glb.times")
    world_peak=$(/usr/bin/time -f %M "$korvexa" "S$size" 2>&1 >/dev/null | tail -n 1)
    glb_peak=$(/usr/bin/time -f %M "$korvexa" --glb "S$size" 2>&1 >/dev/null | tail -n 1)
    printf '%-8s %10.3f %10.3f %7.2f %9d KiB %9d KiB %7d KiB\n' "${size}MB" "$world" "$glb" \
        "$(echo "$glb / $world" | bc -l)" "$world_peak" "$glb_peak" \
        $(($(stat -c %s "S$size.GLB") / 1024))
done
