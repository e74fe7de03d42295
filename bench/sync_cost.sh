#!/bin/sh
# Prints what storing each new world on the disk costs a conversion: the same program and scene
# timed with and without KORVEXA_NOSYNC, in turn, on the disk and on tmpfs, for scenes of 1, 10
# and 100 MB made by make_big_scene (the ones run_bench.sh keeps, where they are). Medians of
# the rounds' wall-clock times, and the synced run's extra as a share of the unsynced one.
#
# Usage: bench/sync_cost.sh [KORVEXA [DATA]]  (as run_bench.sh; BENCH_SIZES, BENCH_ROUNDS and
# BENCH_TMPFS as there)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
korvexa=$(realpath "${1:-$here/../build-release/korvexa}")
data=${2:-/tmp/korvexa-bench}
tmpfs=${BENCH_TMPFS:-/dev/shm/korvexa-bench}
sizes=${BENCH_SIZES:-1 10 100}
rounds=${BENCH_ROUNDS:-5}
mkdir -p "$data" "$tmpfs"
[ -x "$data/make_big_scene" ] || c++ -O2 -o "$data/make_big_scene" "$here/make_big_scene.cpp"
echo "program: $korvexa; $rounds rounds after a warm-up"
echo "where    MB   synced s   unsynced s   extra"
for where in "$data" "$tmpfs"; do
    kind=$(stat -f -c %T "$where")
    for mb in $sizes; do
        dir=$where/sync-$mb
        mkdir -p "$dir"
        [ -s "$dir/BIG.ASC" ] || "$data/make_big_scene" "$dir/BIG.ASC" "$mb" 1 >/dev/null
        /usr/bin/python3 - "$korvexa" "$dir" "$rounds" "$kind" "$mb" <<'PY'
import os, statistics, subprocess, sys, time
korvexa, folder, rounds, kind, mb = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
def run(sync):
    env = dict(os.environ, KORVEXA_NOSPLASH="1")
    env.pop("KORVEXA_NOSYNC", None)
    if not sync:
        env["KORVEXA_NOSYNC"] = "1"
    begun = time.perf_counter()
    subprocess.run([korvexa, "big"], cwd=folder, env=env, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - begun
run(True), run(False)
times = {True: [], False: []}
for _ in range(rounds):
    for sync in (True, False):
        times[sync].append(run(sync))
synced, unsynced = statistics.median(times[True]), statistics.median(times[False])
print(f"{kind:8s} {mb:>4s} {synced:10.3f} {unsynced:12.3f} {100 * (synced - unsynced) / unsynced:+7.1f} %")
PY
    done
done
