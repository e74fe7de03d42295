#!/usr/bin/python3
"""Times two shell commands in turn, for a ratio of their wall times.

Usage: time_pair.py DIR RUNS PREPARE A B

Runs A and B alternately in DIR through sh, RUNS times each after one warm-up of each, with
PREPARE (not timed) before every run, all on one processor, and prints the median wall time of
A and of B in seconds, each less the median time of a shell that does nothing. Taken in turn,
the two commands meet the same state of a machine whose speed drifts; on one processor, kept
busy, neither waits for an idle one to wake up (on this machine's virtual processors that alone
made a short run half as long again, at random).
"""
import os
import statistics
import subprocess
import sys
import time


def timed(command, folder):
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def idlest_processor():
    """The processor that has been idle longest since the machine started: not the one that
    serves the disk's interrupts, which is slower for anything else."""
    idle = {}
    with open("/proc/stat") as stat:
        for line in stat:
            fields = line.split()
            if fields[0].startswith("cpu") and fields[0] != "cpu":
                idle[int(fields[0][3:])] = int(fields[4])
    allowed = os.sched_getaffinity(0)
    return max((cpu for cpu in idle if cpu in allowed), key=lambda cpu: idle[cpu])


def main():
    folder, runs, prepare, a, b = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    os.sched_setaffinity(0, {idlest_processor()})
    shell = statistics.median(timed(":", folder) for _ in range(30))
    times = {a: [], b: []}
    for run in range(runs + 1):
        for command in (a, b):
            subprocess.run(["sh", "-c", prepare], cwd=folder, check=True)
            elapsed = timed(command, folder) - shell
            if run > 0:
                times[command].append(elapsed)
    print("%.6f %.6f" % (statistics.median(times[a]), statistics.median(times[b])))


main()
