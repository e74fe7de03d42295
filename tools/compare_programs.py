#!/usr/bin/python3
"""Runs two builds of korvexa on the same random structured scenes and compares what they leave.

Usage: tools/compare_programs.py [--dos] [--own-blocks] [--whole] OLD NEW [CASES [SEED]]

Each case is a scene with an object list and a material library made of the kinds of lines the
converter looks at (ambient lights, named objects of each kind, vertex and face lines with and
without their keys, material lines, mapped markers), with odd names (duplicates, empty, " THE
WORLD", names holding "{ #"), odd line ends, overlong lines, a 0x1A now and then, and now and
then a mesh long enough to outgrow the world's buffer. Both programs convert it in a folder of
their own; the console bytes, the exit status and every file left in the folder must be the
same. Prints the first differing case's files and stops, or a count of agreeing cases. For
checking that a rework of the program changes nothing.

--own-blocks compares with a program from before a found material always went into its own
object's block (before, it went after the first world line whose text after "{ #" was the
object's name): the scenes then name every object differently, never "" or " THE WORLD" in any
case, so that both rules pick the object's own block.

--dos compares with a program from before LF line ends were read and exit statuses given: the
inputs then end their lines in CR LF or a lone CR only, and where OLD exits with 0, NEW's status
need only be the one its verdict line gives (0 succeed, 1 failed, 2 not found).

--whole compares with a program from before damaged scenes were told (a scene ending inside a
list, lists reading on into the next object, a missing or second ambient light line): the scenes
are then whole, with one ambient light line first and every list as long as its count says.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

NAMES = ["Box", "BOX01", "box", "Sail", "Hull", "", " THE WORLD", "A{ #B", "{ #", "Mast", "Cone",
         "Red", "x" * 240, "Tri01"]
MATERIALS = ["Red plastic", "RED", "Glass", "gLaSs", "Steel", "", "NAME", "A", "Yellow plastic",
             "Black plastic"]


DOS_ONLY = "--dos" in sys.argv
OWN_BLOCKS = "--own-blocks" in sys.argv
WHOLE = "--whole" in sys.argv
# With --own-blocks: the bases that names are made of, and the number of the next name.
OWN_BASES = [n[:200] for n in NAMES if n.upper() not in ("", " THE WORLD")]
serial = [0]


def object_name(rng):
    """A name for a named object: with --own-blocks, one no other object of the scene has."""
    if not OWN_BLOCKS:
        return rng.choice(NAMES)
    serial[0] += 1
    return f"{rng.choice(OWN_BASES)}{serial[0]}"


def listed_name(rng):
    """A name for a list line: with --own-blocks, one an object of the scene may have."""
    if not OWN_BLOCKS:
        return rng.choice(NAMES)
    return f"{rng.choice(OWN_BASES)}{rng.randint(1, 8)}"


def end(rng):
    if DOS_ONLY:
        return rng.choice([b"\r\n"] * 12 + [b"\r", b"\r\r\n"])
    return rng.choice([b"\r\n"] * 12 + [b"\r", b"\n", b"\n\r", b"\r\r\n"])


def status_of_verdict(console):
    last = console.rstrip(b"\r\n").split(b"\r\n")[-1]
    if last.endswith(b"Converting succeed."):
        return 0
    if last.endswith(b"Converting failed !"):
        return 1
    return 2


def text_line(rng, text):
    line = text.encode("latin-1")
    if rng.random() < 0.02:
        line += b" " * rng.randint(200, 400)  # overlong
    return line + end(rng)


def odd(rng, line):
    """Now and then a list line made odd where its keys and values are found: letters in mixed
    case, a key's letter or a colon among the values, keys out of order, a line padded to about
    the length where a line stops being short, or not beginning with its word."""
    if rng.random() >= 0.2 or WHOLE:
        return line
    for _ in range(rng.randint(1, 2)):
        kind = rng.randrange(5)
        at = rng.randint(0, len(line))
        if kind == 0:
            line = "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in line)
        elif kind == 1:
            line = line[:at] + rng.choice("XYZUABCxyzuabc:") + line[at:]
        elif kind == 2:
            parts = line.split()
            rng.shuffle(parts)
            line = "  ".join(parts)
        elif kind == 3:
            line = line[:at] + " " * max(0, rng.randint(58, 68) - len(line)) + line[at:]
        else:
            line = " " * rng.randint(1, 3) + line
    return line


def vertex(rng, i, mapped):
    parts = [f"Vertex {i}:", f"X:{rng.uniform(-9, 9):.3f}", f"Y:{rng.uniform(-9, 9):.3f}",
             f"Z:{rng.uniform(-9, 9):.3f}"]
    if mapped:
        parts += [f"U:{rng.random():.2f}", f"V:{rng.random():.2f}"]
    if rng.random() < 0.03 and not WHOLE:
        parts.pop(rng.randrange(1, len(parts)))
    line = "  ".join(parts)
    return odd(rng, line.lower() if rng.random() < 0.05 else line)


def face(rng, i):
    line = f"Face {i}:    A:{rng.randint(0, 9)} B:{rng.randint(0, 9)} C:{rng.randint(0, 9)} AB:1 BC:1 CA:1"
    if rng.random() < 0.03 and not WHOLE:
        line = line.replace("AB:", "XY:")
    return odd(rng, line)


def mesh(rng, out, name, big):
    vertices = rng.choice([0, 1, 2, 3, 4, 8]) if not big else rng.randint(3000, 9000)
    faces = rng.choice([0, 1, 2, 3, 5]) if not big else 4
    declared_v = vertices + (0 if WHOLE else rng.choice([0] * 8 + [-1, 1]))
    declared_f = faces + (0 if WHOLE else rng.choice([0] * 8 + [-1, 1]))
    out.append(text_line(rng, f'Named object: "{name}"'))
    if rng.random() < 0.1:
        out.append(text_line(rng, "Some line before the kind"))
    out.append(text_line(rng, f"Tri-mesh, Vertices: {max(declared_v, 0)}     Faces: {max(declared_f, 0)}"))
    mapped = rng.random() < 0.3
    if mapped:
        out.append(text_line(rng, "Mapped"))
    out.append(text_line(rng, "Vertex list:"))
    for i in range(vertices):
        out.append(text_line(rng, vertex(rng, i, mapped)) if not big else
                   (vertex(rng, i, mapped) + "\r\n").encode())
    out.append(text_line(rng, "Face list:"))
    for i in range(faces):
        out.append(text_line(rng, face(rng, i)))
        if rng.random() < 0.7:
            out.append(text_line(rng, f'Material:"{rng.choice(MATERIALS)}"'))
        out.append(text_line(rng, "Smoothing:  1"))


def scene(rng):
    serial[0] = 0
    out = []
    if WHOLE:
        out.append(text_line(rng, "Ambient light color: Red=0.3 Green=0.3 Blue=0.3"))
    for _ in range(rng.randint(0, 8)):
        kind = rng.random()
        if kind < 0.15 and not WHOLE:
            r, g, b = (f"{rng.random():.1f}" for _ in range(3))
            out.append(text_line(rng, rng.choice([
                f"Ambient light color: Red={r} Green={g} Blue={b}",
                "AMBIENT LIGHT COLOR", f"ambient light color: green={g} red={r} blue={b} "])))
        elif kind < 0.25:
            out.append(text_line(rng, f'Named object: "{object_name(rng)}"'))
            out.append(text_line(rng, rng.choice(["Camera (100mm lens)", "Direct light"])))
        else:
            mesh(rng, out, object_name(rng), rng.random() < 0.08)
        if rng.random() < 0.01:
            out.append(b"\x1a trailing")
    return b"".join(out)


def object_list(rng):
    lines = []
    for _ in range(rng.randint(0, 6)):
        name = listed_name(rng)
        parts = [f'obj="{name}"']
        if rng.random() < 0.7:
            parts.append(f'url="Pages/{name}.HTM"')
        if rng.random() < 0.7:
            parts.append(f'Texture="Wood{rng.randint(0, 3)}.GIF"')
        rng.shuffle(parts)
        lines.append(text_line(rng, " ".join(parts)))
    return b"".join(lines)


def library(rng):
    lines = [text_line(rng, "Material library")]
    for _ in range(rng.randint(0, 6)):
        lines.append(text_line(rng, f"MaterialName {rng.choice(MATERIALS)}"))
        for field in ["ambientColor 0.2 0 0", "diffuseColor 0.8 0 0", "specularColor 1 1 1",
                      "emissiveColor 0 0 0", "shininess 0.5", "transparency 0"][:rng.choice([6] * 6 + [3, 0])]:
            lines.append(text_line(rng, field if rng.random() > 0.05 else "materialname glass"))
        lines.append(text_line(rng, ""))
    return b"".join(lines)


def run(program, folder, word, home):
    env = {"PATH": "/usr/bin:/bin", "KORVEXA": home} if home is not None else {"PATH": "/usr/bin:/bin"}
    done = subprocess.run([program, word], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return done.returncode, done.stdout, files


def main():
    args = [a for a in sys.argv[1:] if a not in ("--dos", "--own-blocks", "--whole")]
    old, new = os.path.abspath(args[0]), os.path.abspath(args[1])
    cases = int(args[2]) if len(args) > 2 else 1000
    seed = int(args[3]) if len(args) > 3 else 1
    rng = random.Random(seed)
    top = tempfile.mkdtemp(prefix="korvexa-compare-")
    try:
        # The cases are written in batches, then run.
        batch = 100
        for first in range(0, cases, batch):
            prepared = []
            for case in range(first, min(first + batch, cases)):
                sub = rng.random() < 0.2
                word = rng.choice(["ship", "SHIP", "ship.asc"]) if not sub else "sub/ship"
                inputs = {("sub/" if sub else "") + "SHIP.ASC": scene(rng)}
                if rng.random() < 0.6:
                    inputs[("sub/" if sub else "") + "SHIP.LST"] = object_list(rng)
                home = None
                if rng.random() < 0.7:
                    home = rng.choice(["", "home", "home/"])
                    inputs[(home.rstrip("/") + "/" if home else "") + "MATERIAL.DEF"] = library(rng)
                for i in range(2):
                    folder = os.path.join(top, f"case-{case}-{i}")
                    os.makedirs(folder, exist_ok=True)
                    for name, data in inputs.items():
                        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                        with open(os.path.join(folder, name), "wb") as f:
                            f.write(data)
                prepared.append((case, word, home))
            for case, word, home in prepared:
                results = [run(program, os.path.join(top, f"case-{case}-{i}"), word, home)
                           for i, program in enumerate((old, new))]
                if DOS_ONLY and results[0][0] == 0 and results[1][0] == status_of_verdict(
                        results[1][1]):
                    results[1] = (0,) + results[1][1:]
                if results[0] != results[1]:
                    print(f"case {case} (seed {seed}) differs: word {word!r}, home {home!r}")
                    for label, (status, console, files) in zip(("old", "new"), results):
                        print(f"--- {label}: status {status}, console {console!r}")
                        for name in sorted(files):
                            print(f"    {name}: {len(files[name])} bytes")
                    for name in sorted(set(results[0][2]) | set(results[1][2])):
                        a, b = results[0][2].get(name), results[1][2].get(name)
                        if a != b:
                            print(f"first difference in {name}:")
                            if a is not None and b is not None:
                                at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]),
                                          min(len(a), len(b)))
                                print("  old:", a[max(0, at - 200):at + 200])
                                print("  new:", b[max(0, at - 200):at + 200])
                    keep = os.path.join(tempfile.gettempdir(), f"korvexa-compare-case-{seed}-{case}")
                    shutil.rmtree(keep, ignore_errors=True)
                    shutil.copytree(os.path.join(top, f"case-{case}-0"), keep)
                    print(f"inputs and the old program's results kept in {keep}")
                    return 1
                for i in range(2):
                    shutil.rmtree(os.path.join(top, f"case-{case}-{i}"))
        print(f"compare_programs: {cases} cases agree (seed {seed})")
        return 0
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
