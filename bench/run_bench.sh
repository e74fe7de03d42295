#!/bin/sh
# Prints KORVEXA's figures against the floor of its file operations, all measured in one run on
# this machine (bench/measure.py): for scenes of 1, 10, 100 and 500 MB made by make_big_scene, on
# a tmpfs folder and on the disk, the floor (floor.cpp: the file operations of a conversion with
# no work on the bytes), the conversion without and with a found library and a list, as ratios
# to the floor, MB/s and peak memory, the cost of the library and list, and the processor time
# per line of each phase. The lookups' own figures are bench/lookups.py's.
#
# Usage: bench/run_bench.sh [KORVEXA [DATA]]
#   KORVEXA  the program (default: korvexa in the build folder beside the sources, build-release)
#   DATA     the folder on the disk for the scenes, the worlds and the two tools (default:
#            /tmp/korvexa-bench); BENCH_TMPFS the one on tmpfs (default /dev/shm/korvexa-bench).
#            The scenes are made once and kept: about 1.3 GB in each with the worlds.
# BENCH_SIZES and BENCH_ROUNDS change the sizes and the rounds of each, and BENCH_BEFORE names
# an earlier build to measure in the same rounds (measure.py).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
korvexa=$(realpath "${1:-$here/../build-release/korvexa}")
data=${2:-/tmp/korvexa-bench}
tmpfs=${BENCH_TMPFS:-/dev/shm/korvexa-bench}
[ -x "$korvexa" ] || { echo "run_bench: no program at $korvexa" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_bench: /usr/bin/time is missing" >&2; exit 1; }
mkdir -p "$data" "$tmpfs"
data=$(realpath "$data")
tmpfs=$(realpath "$tmpfs")
c++ -O2 -o "$data/floor" "$here/floor.cpp"
c++ -O2 -o "$data/make_big_scene" "$here/make_big_scene.cpp"

echo "program: $korvexa"
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')," \
    "$(free -g | awk '/^Mem:/ {print $2}') GB memory"
echo "disk:    $data on $(df "$data" | awk 'NR == 2 {print $1}'), $(stat -f -c %T "$data");" \
    "tmpfs: $tmpfs, $(stat -f -c %T "$tmpfs")"
echo "rounds:  the floor and both conversions in turn, round after round after one warm-up;" \
    "medians of the per-round ratios"
echo
/usr/bin/python3 "$here/measure.py" "$korvexa" "$data/floor" "$data/make_big_scene" "$tmpfs" \
    "$data"
