#!/usr/bin/python3
"""Times KORVEXA against the floor of its file operations; run by run_bench.sh.

Usage: measure.py KORVEXA FLOOR MAKE_SCENE TMPFS_DIR DISK_DIR

For each place (a tmpfs folder and a disk folder) and each scene size (1, 10, 100, 500 MB, made by
MAKE_SCENE once and kept), three commands run in turn, round after round: the floor (FLOOR with
the sizes of this scene's worlds), the conversion without library and list, and the conversion
with a library that finds every material and a list. Printed per scene: the floor's median time,
the median per-round ratio of each conversion to the floor, its MB/s, its peak memory, and the
median per-round ratio of the conversion with library and list to the one without. Then the
processor time in the program's own code of each phase per line: phase 1 a
line of the scene, phase 2 a line of phase 1's world (phase 1 timed alone by a leftover
TEMP.$$$, which stops phase 2 at its start).

BENCH_SIZES (default "1 10 100 500") and BENCH_ROUNDS (default "21 11 7 5", one per size) change
what is measured. BENCH_BEFORE names an earlier build of the program, which then runs without
library and list in each round too: its ratio to the floor and the program's to it are printed,
measured in the same rounds, so that a slower stretch of the machine meets both alike.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

KORVEXA, FLOOR, MAKE = sys.argv[1:4]
PLACES = [("tmpfs", sys.argv[4]), ("disk", sys.argv[5])]
SIZES = [int(s) for s in os.environ.get("BENCH_SIZES", "1 10 100 500").split()]
ROUNDS = [int(r) for r in os.environ.get("BENCH_ROUNDS", "21 11 7 5").split()]


def run(argv, folder, env=None, fails=False):
    """Runs a command in folder; answers its wall time and its processor time in its own code."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if (os.waitstatus_to_exitcode(status) != 0) != fails:
        sys.exit(f"measure: {argv} failed in {folder}")
    return wall, usage.ru_utime


BEFORE = os.environ.get("BENCH_BEFORE")


def convert(folder, home, fails=False, program=KORVEXA):
    env = dict(os.environ, KORVEXA=home)
    return run([program, "SCENE"], folder, env, fails)


def prepare(place, size):
    """The scene folder: SCENE.ASC with its list and library in full/, the same scene without
    them in plain/, and a scratch folder for the floor."""
    top = os.path.join(place, f"{size}mb")
    made = os.path.join(top, "made")
    if not os.path.exists(made):
        shutil.rmtree(top, ignore_errors=True)
        for sub in ("full/lib", "plain/nolib", "floor"):
            os.makedirs(os.path.join(top, sub))
        subprocess.run([MAKE, "SCENE.ASC", str(size), "1", "--library", "lib", "--list"],
                       cwd=os.path.join(top, "full"), check=True)
        os.link(os.path.join(top, "full/SCENE.ASC"), os.path.join(top, "plain/SCENE.ASC"))
        open(made, "w").close()
    return top


def peak_memory(top, config, home):
    """The peak resident memory of a conversion, in KiB, taken by /usr/bin/time: a process
    started from here would count this script's own memory, which it carries until its exec."""
    folder = os.path.join(top, config)
    out = os.path.join(top, "peak.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, KORVEXA, "SCENE"], cwd=folder,
                   env=dict(os.environ, KORVEXA=home), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    with open(out) as f:
        return int(f.read().split()[-1])


def lines_of(path):
    count = 0
    with open(path, "rb") as f:
        while piece := f.read(1 << 24):
            count += piece.count(b"\n")
    return count


def phase_costs(top):
    """Processor ns in the program's own code (the system's file work left out) per line of
    phase 1 (scene lines) and of phase 2 (phase 1's world lines), medians of a few runs, without
    library and list."""
    plain = os.path.join(top, "plain")
    work = os.path.join(plain, "TEMP.$$$")
    open(work, "w").close()
    try:
        alone = [convert(plain, "nolib", True)[1] for _ in range(5)]
        world1 = lines_of(os.path.join(plain, "SCENE.WRL"))
    finally:
        os.unlink(work)
    both = [convert(plain, "nolib")[1] for _ in range(5)]
    scene = lines_of(os.path.join(plain, "SCENE.ASC"))
    p1 = statistics.median(alone)
    p2 = statistics.median(both) - p1
    return p1 * 1e9 / scene, p2 * 1e9 / world1


def world_sizes(top):
    """The sizes of phase 1's world and of the final world, without library and list."""
    plain = os.path.join(top, "plain")
    work = os.path.join(plain, "TEMP.$$$")
    open(work, "w").close()
    try:
        convert(plain, "nolib", True)
        phase1 = os.path.getsize(os.path.join(plain, "SCENE.WRL"))
    finally:
        os.unlink(work)
    convert(plain, "nolib")
    return phase1, os.path.getsize(os.path.join(plain, "SCENE.WRL"))


def main():
    print(f"{'place':6} {'MB':>4} {'floor':>9} {'plain':>6} {'MB/s':>6} {'KiB':>6} "
          f"{'lib+list':>8} {'MB/s':>6} {'KiB':>6} {'lib/plain':>9}" +
          (f" {'before':>6} {'now/before':>10}" if BEFORE else ""))
    costs = []
    for name, place in PLACES:
        for size, rounds in zip(SIZES, ROUNDS):
            top = prepare(place, size)
            scene = os.path.getsize(os.path.join(top, "full/SCENE.ASC")) / 1e6
            w1, w2 = world_sizes(top)
            floor = [FLOOR, os.path.join(top, "full/SCENE.ASC"), str(w1), str(w2)]
            times = {"floor": [], "plain": [], "full": [], "before": []}
            for r in range(rounds + 1):
                f = run(floor, os.path.join(top, "floor"))
                p = convert(os.path.join(top, "plain"), "nolib")
                u = convert(os.path.join(top, "full"), "lib")
                b = convert(os.path.join(top, "plain"), "nolib", program=BEFORE) if BEFORE else None
                if r == 0:
                    continue  # warm-up
                times["floor"].append(f[0])
                times["plain"].append(p[0])
                times["full"].append(u[0])
                if b:
                    times["before"].append(b[0])
            peak = {"plain": peak_memory(top, "plain", "nolib"),
                    "full": peak_memory(top, "full", "lib")}
            fl = statistics.median(times["floor"])
            ratio = lambda a, b: statistics.median(x / y for x, y in zip(times[a], times[b]))
            mbs = lambda k: scene / statistics.median(times[k])
            print(f"{name:6} {size:4} {fl * 1000:7.1f}ms {ratio('plain', 'floor'):5.2f}x "
                  f"{mbs('plain'):6.0f} {peak['plain']:6} {ratio('full', 'floor'):7.2f}x "
                  f"{mbs('full'):6.0f} {peak['full']:6} {ratio('full', 'plain'):8.2f}x" +
                  (f" {ratio('before', 'floor'):5.2f}x {ratio('plain', 'before'):9.2f}x"
                   if BEFORE else ""), flush=True)
            if name == "tmpfs" and size == max(SIZES):
                costs.append((size, *phase_costs(top)))
    for size, p1, p2 in costs:
        print(f"processor time in the program's own code per line, {size} MB on tmpfs: "
              f"phase 1 {p1:.1f} ns a scene line, "
              f"phase 2 {p2:.1f} ns a line of phase 1's world")


main()
