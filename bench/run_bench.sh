#!/bin/sh
# Prints KORVEXA's benchmark figures, all measured in one run on this machine:
#   - the whole conversion against a baseline that moves the same bytes with cat: the scene read,
#     and a file of the world's size written, then read and written again (phase 1 writes the
#     world, phase 2 reads it and writes it anew), for scenes of about 1, 10 and 500 MB;
#   - the peak resident memory of a conversion of the 10 MB and of the 500 MB scene;
#   - 5,000 objects whose materials are all found in the library, against the same scene
#     without a library;
#   - 5,000 meshes with a 5,000-line object list, against the same scene without a list;
#   - 5,000 meshes over 300 distinct materials with a 300-entry library, 10,000 meshes of 10,000
#     distinct materials all found, and 100,000 meshes with a 100,000-line list, each against
#     the same scene without its library or list.
#
# Usage: bench/run_bench.sh [KORVEXA [DATA]]
#   KORVEXA  the program (default: korvexa in the build folder beside the sources, build-release)
#   DATA     where the generated scenes go (default: /tmp/korvexa-bench); they are made once,
#            kept for later runs and take about 1.5 GB with the worlds.
# BENCH_RUNS (default 20) sets the timed runs per command, BENCH_LARGE_RUNS (default 5) those of
# the 500 MB scene. Timings on a busy machine are noisy: the figures are medians, which a few
# runs slowed by other work do not move, and the two commands of a ratio run in turn, on one
# processor (bench/time_pair.py). Each timed run starts with the files it reads just read (not
# timed): a host that reclaims idle memory may have dropped them, and one command would then pay
# for reading them from the disk.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
korvexa=$(realpath "${1:-$here/../build-release/korvexa}")
data=${2:-/tmp/korvexa-bench}
mkdir -p "$data"
data=$(realpath "$data")
runs=${BENCH_RUNS:-20}
large_runs=${BENCH_LARGE_RUNS:-5}
[ -x "$korvexa" ] || { echo "run_bench: no program at $korvexa" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_bench: /usr/bin/time is missing" >&2; exit 1; }

# scene DIR ARGS...: DIR/SCENE.ASC made by make_scene.py with ARGS, unless it is already there.
# DIR/lib is the home folder with the library (when ARGS ask for one), DIR/nolib an empty one.
scene() {
    dir=$data/$1
    shift
    if [ "$(cat "$dir/made-with" 2>/dev/null)" != "$*" ]; then
        rm -rf "$dir"
        mkdir -p "$dir/lib" "$dir/nolib"
        (cd "$dir" && /usr/bin/python3 "$here/make_scene.py" SCENE.ASC "$@")
        echo "$*" >"$dir/made-with"
    fi
}

ratio() { /usr/bin/python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

# time2 DIR FIGURE RUNS COMMAND_A COMMAND_B: runs both in DIR, in turn, and prints their median
# wall times and A/B.
time2() {
    set -- "$1" "$2" "$3" "$4" "$5" \
        "$(/usr/bin/python3 "$here/time_pair.py" "$1" "$3" \
            "cat SCENE.ASC \$(ls world-sized 2>/dev/null) >/dev/null" "$4" "$5")"
    a=${6% *} b=${6#* }
    printf '%-36s %9.3f s %9.3f s %7s\n' "$2" "$a" "$b" "$(ratio "$a" "$b")"
}

# peak DIR: the peak resident memory of a conversion in DIR, in KiB.
peak() {
    (cd "$1" && KORVEXA=lib /usr/bin/time -f %M -o "$data/peak.txt" "$korvexa" SCENE >/dev/null)
    cat "$data/peak.txt"
}

echo "making the scenes (once) in $data"
scene tiny --objects 100 --size-mb 1 --mapped --materials 8 --list --library lib
scene small --objects 1000 --size-mb 10 --mapped --materials 8 --list --library lib
scene large --objects 1 --size-mb 500 --mapped --materials 8 --list --library lib
scene splice --objects 5000 --vertices 12 --materials 8 --library lib
scene list --objects 5000 --vertices 12 --list
scene materials300 --objects 5000 --vertices 12 --materials 300 --library lib
scene materials10k --objects 10000 --vertices 12 --materials 10000 --library lib
scene list100k --objects 100000 --vertices 3 --list
for s in list list100k; do
    mkdir -p "$data/$s/nolist"
    ln -f "$data/$s/SCENE.ASC" "$data/$s/nolist/SCENE.ASC"
done

run="KORVEXA=lib '$korvexa' SCENE >/dev/null"
norun="KORVEXA=nolib '$korvexa' SCENE >/dev/null"
# The baseline's world-sized file is the world of a first conversion.
for s in tiny small large; do
    (cd "$data/$s" && KORVEXA=lib "$korvexa" SCENE >/dev/null && cp SCENE.WRL world-sized)
done
baseline="cat SCENE.ASC >/dev/null && cat world-sized >copy-1 && cat copy-1 >copy-2"

mb() { /usr/bin/python3 -c 'import os,sys; print("%.1f" % (os.path.getsize(sys.argv[1]) / 1e6))' "$1"; }
echo
echo "program: $korvexa"
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')," \
    "$(free -g | awk '/^Mem:/ {print $2}') GB memory"
echo "disk:    $(df -h "$data" | awk 'NR == 2 {print $1, $2, "size"}'), $(stat -f -c %T "$data")"
echo "scenes:  $(mb "$data/tiny/SCENE.ASC") MB (100 meshes), $(mb "$data/small/SCENE.ASC") MB" \
    "(1,000 meshes), $(mb "$data/large/SCENE.ASC") MB (one mesh): mapped, listed, materials" \
    "found; worlds $(mb "$data/tiny/world-sized"), $(mb "$data/small/world-sized")," \
    "$(mb "$data/large/world-sized") MB"
echo "         5,000 meshes of 12 vertices: $(mb "$data/splice/SCENE.ASC") MB"
echo "runs:    $runs per command ($large_runs for 500 MB), in turn on one processor, after one" \
    "warm-up; median wall time"
echo
printf '%-36s %11s %11s %7s\n' "figure" "A" "B" "A/B"
time2 "$data/tiny" "1 MB: conversion / baseline" "$runs" "$run" "$baseline"
time2 "$data/small" "10 MB: conversion / baseline" "$runs" "$run" "$baseline"
time2 "$data/large" "500 MB: conversion / baseline" "$large_runs" "$run" "$baseline"
time2 "$data/splice" "5,000 found materials / no library" "$runs" "$run" "$norun"
time2 "$data/list" "5,000-line list / no list" "$runs" \
    "'$korvexa' SCENE >/dev/null" "cd nolist && '$korvexa' SCENE >/dev/null"
time2 "$data/materials300" "300 materials, 5,000 meshes / none" "$runs" "$run" "$norun"
time2 "$data/materials10k" "10,000 found materials / no library" "$runs" "$run" "$norun"
time2 "$data/list100k" "100,000-line list / no list" "$runs" \
    "'$korvexa' SCENE >/dev/null" "cd nolist && '$korvexa' SCENE >/dev/null"
small=$(peak "$data/small")
large=$(peak "$data/large")
printf '%-36s %7s KiB %7s KiB %7s\n' "peak memory: 10 MB / 500 MB" "$small" "$large" \
    "$(ratio "$small" "$large")"
echo "peak memory difference: $((large - small)) KiB"
rm -f "$data"/*/copy-1 "$data"/*/copy-2 "$data/peak.txt"
