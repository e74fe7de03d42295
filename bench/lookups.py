#!/usr/bin/python3
"""Times KORVEXA's lookups in the object list and the material library, and what they hold.

    bench/lookups.py [KORVEXA [DATA]]

Prints, for the program given (by default build-release/korvexa beside the sources), one line
per figure:
  - the wall time of a scene of 3,000 meshes with distinct three-letter materials against a
    library of 1,000,000 heads (MaterialName Q0000001 ...), and the time from a SIGTERM sent
    into that run (at 0.25, 0.5 and 0.75 s, or the seconds LOOKUPS_SIGNAL_AFTER lists, such as
    5) to the program's exit;
  - the wall time of the 300-material, 10,000-material and 100,000-line-list scenes of
    run_bench.sh, each less that of the same scene without its library or list;
  - the peak memory those two cost over the same scene without them, beside their size on disk;
  - the stat calls per object of the 100,000-line-list run (with strace, when installed).
The scenes go to DATA (by default /tmp/korvexa-lookups) and are made once.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_scene  # noqa: E402

korvexa = os.path.abspath(
    sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-release", "korvexa")
)
data = sys.argv[2] if len(sys.argv) > 2 else "/tmp/korvexa-lookups"


def make(name, *args):
    folder = os.path.join(data, name)
    if os.path.exists(os.path.join(folder, "done")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "lib"))
    os.makedirs(os.path.join(folder, "none"))
    subprocess.run(
        [sys.executable, os.path.join(HERE, "make_scene.py"), os.path.join(folder, "SCENE.ASC")]
        + [a.replace("LIB", os.path.join(folder, "lib")) for a in args],
        check=True,
    )
    os.makedirs(os.path.join(folder, "nolist"))
    os.link(os.path.join(folder, "SCENE.ASC"), os.path.join(folder, "nolist", "SCENE.ASC"))
    open(os.path.join(folder, "done"), "w").close()
    return folder


def make_million():
    folder = os.path.join(data, "million")
    if os.path.exists(os.path.join(folder, "done")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "lib"))
    os.makedirs(os.path.join(folder, "none"))
    with open(os.path.join(folder, "lib", "MATERIAL.DEF"), "wb") as out:
        out.write(b"".join(b"MaterialName Q%07d\r\n" % i for i in range(1, 1000001)))
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    with open(os.path.join(folder, "SCENE.ASC"), "wb") as out:
        out.write(b"Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n")
        for i in range(3000):
            k = i * 7919 % 17576  # spread over the 17,576 names
            name = letters[k // 676] + letters[k // 26 % 26] + letters[k % 26]
            make_scene.mesh(out, i + 1, 8, False, name)
    open(os.path.join(folder, "done"), "w").close()
    return folder


def run(folder, home, sub="."):
    """Wall time and peak memory (kB) of one conversion in folder/sub."""
    env = dict(os.environ, KORVEXA=os.path.join(folder, home))
    start = time.perf_counter()
    proc = subprocess.Popen(
        ["/usr/bin/time", "-f", "%M", korvexa, "SCENE"],
        cwd=os.path.join(folder, sub),
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )
    err = proc.communicate()[1]
    elapsed = time.perf_counter() - start
    return elapsed, int(err.decode().strip().splitlines()[-1])


def best(folder, home, sub=".", runs=7):
    results = [run(folder, home, sub) for _ in range(runs)]
    return min(r[0] for r in results), max(r[1] for r in results)


def interrupt(folder, after):
    env = dict(os.environ, KORVEXA=os.path.join(folder, "lib"))
    proc = subprocess.Popen(
        [korvexa, "SCENE"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    time.sleep(after)
    sent = time.perf_counter()
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return time.perf_counter() - sent


def stats_per_object(folder, objects):
    if not shutil.which("strace"):
        return None
    out = os.path.join(data, "strace.txt")
    env = dict(os.environ, KORVEXA=os.path.join(folder, "none"))
    subprocess.run(
        ["strace", "-f", "-c", "-o", out, korvexa, "SCENE"], cwd=folder, env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    calls = 0
    for line in open(out):
        words = line.split()
        if words and words[-1] in ("stat", "lstat", "newfstatat", "statx", "fstat"):
            calls += int(words[3] if len(words) == 6 else words[2])
    return calls / objects


def mb(path):
    return os.path.getsize(path) / 1e6


print(f"program: {korvexa}")
million = make_million()
t, m = run(million, "lib")
print(f"1,000,000 heads, 3,000 three-letter names: {t:.2f} s, peak {m / 1024:.1f} MiB")
for after in os.environ.get("LOOKUPS_SIGNAL_AFTER", "0.25,0.5,0.75").split(","):
    print(f"  SIGTERM after {after} s to exit: {interrupt(million, float(after)):.3f} s")

cases = [
    ("materials300", "300 materials, 5,000 meshes", "lib",
     ["--objects", "5000", "--vertices", "12", "--materials", "300", "--library", "LIB"]),
    ("materials10k", "10,000 materials, 10,000 meshes", "lib",
     ["--objects", "10000", "--vertices", "12", "--materials", "10000", "--library", "LIB"]),
    ("list100k", "100,000-line list, 100,000 meshes", "list",
     ["--objects", "100000", "--vertices", "3", "--list"]),
]
for name, title, kind, args in cases:
    folder = make(name, *args)
    if kind == "lib":
        with_, without = best(folder, "lib"), best(folder, "none")
        size = mb(os.path.join(folder, "lib", "MATERIAL.DEF"))
    else:
        with_, without = best(folder, "none"), best(folder, "none", "nolist")
        size = mb(os.path.join(folder, "SCENE.LST"))
    print(
        f"{title}: {with_[0]:.3f} s, without {without[0]:.3f} s: lookups {with_[0] - without[0]:.3f} s;"
        f" memory {(with_[1] - without[1]) / 1024:.1f} MiB for {size:.2f} MB on disk"
    )
    if kind == "list":
        per = stats_per_object(folder, 100000)
        if per is not None:
            print(f"  stat calls per object: {per:.2f}")
