#!/usr/bin/python3
"""Writes a deterministic 3D Studio ASCII scene for the benchmarks, with DOS line ends.

The scene holds an ambient light, a camera, a light and OBJECTS triangle meshes named OBJ00001,
OBJ00002, ... Each mesh is a strip of VERTICES vertices (mapped, with U: and V:, when --mapped
is given) and VERTICES - 2 faces; every face carries a material line, naming one of --materials
names in turn (MAT0001, MAT0002, ...). With --list, NAME.LST gets one line per mesh, in reverse
order, each with a link and a texture. With --library, DIR/MATERIAL.DEF holds an entry for every
material name, so that every lookup finds one.

--size-mb, instead of --vertices, makes each mesh as large as needed for a scene of about that
many megabytes.
"""
import argparse
import os

# Bytes of one vertex line, of the texture coordinates of a mapped one, and of one face (face
# line, material line, smoothing line), about.
VERTEX_BYTES = 62
MAPPED_BYTES = 40
FACE_BYTES = 88


def mesh(out, index, vertices, mapped, material):
    faces = max(vertices - 2, 1)
    lines = [
        f'Named object: "Obj{index:05d}"',
        f"Tri-mesh, Vertices: {vertices}     Faces: {faces}",
    ]
    if mapped:
        lines.append("Mapped")
    lines.append("Vertex list:")

    def flush():
        out.write("\r\n".join(lines).encode() + b"\r\n")
        lines.clear()

    for v in range(vertices):
        x = (v * 7919 + index * 104729) % 20000 / 100 - 100
        y = (v * 3571 + index * 7307) % 20000 / 100 - 100
        z = (v * 1231 + index * 1013) % 20000 / 100 - 100
        line = f"Vertex {v}:  X:{x:.6f}     Y:{y:.6f}     Z:{z:.6f}"
        if mapped:
            line += f"     U:{v % 2}.000000     V:{v % 3 / 2:.6f}"
        lines.append(line)
        if len(lines) == 10000:
            flush()
    lines.append("Face list:")
    for f in range(faces):
        a, b, c = f, (f + 1) % vertices, (f + 2) % vertices
        lines.append(f"Face {f}:    A:{a} B:{b} C:{c} AB:1 BC:1 CA:0")
        lines.append(f'Material:"{material}"')
        lines.append("Smoothing:  1")
        if len(lines) >= 10000:
            flush()
    lines.append("")
    flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scene", help="the scene to write, NAME.ASC")
    parser.add_argument("--objects", type=int, default=1)
    parser.add_argument("--vertices", type=int, default=8)
    parser.add_argument("--size-mb", type=float, help="about this many MB of scene")
    parser.add_argument("--mapped", action="store_true")
    parser.add_argument("--materials", type=int, default=1, help="distinct material names")
    parser.add_argument("--list", action="store_true", help="write NAME.LST beside the scene")
    parser.add_argument("--library", metavar="DIR", help="write DIR/MATERIAL.DEF")
    args = parser.parse_args()

    vertices = args.vertices
    if args.size_mb:
        per_mesh = args.size_mb * 1e6 / args.objects
        per_vertex = VERTEX_BYTES + FACE_BYTES + (MAPPED_BYTES if args.mapped else 0)
        vertices = max(3, int(per_mesh / per_vertex))

    with open(args.scene, "wb") as out:
        out.write(
            b"Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
            b'Named object: "Camera01"\r\nCamera (100.000000mm lens)\r\n'
            b"Position:  X:0.0 Y:-120.0 Z:40.0\r\nTarget:  X:0.0 Y:0.0 Z:10.0\r\n\r\n"
            b'Named object: "Light01"\r\nDirect light\r\nPosition:  X:-60.0 Y:-60.0 Z:90.0\r\n'
            b"Light color:  Red=1.0 Green=1.0 Blue=0.9\r\n\r\n"
        )
        for i in range(1, args.objects + 1):
            mesh(out, i, vertices, args.mapped, f"Mat{(i - 1) % args.materials + 1:04d}")

    base = os.path.splitext(args.scene)[0]
    if args.list:
        with open(base + ".LST", "wb") as out:
            for i in range(args.objects, 0, -1):
                out.write(
                    f'obj="Obj{i:05d}" url="https://korvexa.example.org/obj{i}.html" '
                    f'texture="Tex{i:05d}.gif"\r\n'.encode()
                )
    if args.library:
        with open(os.path.join(args.library, "MATERIAL.DEF"), "wb") as out:
            out.write(b"Benchmark material library\r\n\r\n")
            for m in range(1, args.materials + 1):
                shade = m % 100 / 100
                out.write(
                    f"MaterialName Mat{m:04d}\r\nambientColor 0.2 0.2 {shade}\r\n"
                    f"diffuseColor 0.8 {shade} 0.1\r\nspecularColor 1 1 1\r\n"
                    f"emissiveColor 0 0 0\r\nshininess 0.5\r\ntransparency 0\r\n\r\n".encode()
                )


if __name__ == "__main__":
    main()
