# Blender imports korvexa --glb of the sample and of every real scene: each mesh object under the
# scene's name with its faces, the vertices its GLB holds and the scene's material names, in the
# order its faces meet them. Prints the import table.
#
# Usage: blender -b --factory-startup --python-exit-code 1 --python blender_import.py --
#            KORVEXA SOURCE_DIR [CORPUS_DIR]
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy

numpy.bool = bool  # Debian 12's numpy lacks the alias that Blender 3.4's importer takes
import bpy  # noqa: E402

korvexa, source = os.path.abspath(sys.argv[sys.argv.index("--") + 1]), sys.argv[sys.argv.index("--") + 2]
corpus = sys.argv[sys.argv.index("--") + 3] if len(sys.argv) > sys.argv.index("--") + 3 else ""


def scene_meshes(text):
    """Each mesh of the scene with faces: its name, its face count, its material names in the
    order its faces meet them ("" for faces that name none)."""
    meshes, current, named = [], None, True

    def end_face():
        if current and not named and "" not in current["materials"]:
            current["materials"].append("")

    for line in re.split(r"\r\n|\r|\n", text):
        upper = line.upper()
        if "NAMED OBJECT" in upper:
            end_face()
            name = re.search(r'"([^"]*)', line)
            current, named = None, True
            pending = name.group(1) if name else ""
        elif "TRI-MESH" in upper:
            faces = int(re.search(r"FACES:\s*(\d+)", upper).group(1))
            current = {"name": pending, "faces": faces, "materials": []}
            if faces:
                meshes.append(current)
        elif current and re.match(r"FACE \d+:", upper):
            end_face()
            named = False
        elif current and upper.startswith("MATERIAL:"):
            material = re.search(r'"([^"]*)', line).group(1)
            if material not in current["materials"]:
                current["materials"].append(material)
            named = True
    end_face()
    for mesh in meshes:  # a mesh of no material at all gets no slot
        if mesh["materials"] == [""]:
            mesh["materials"] = []
    return meshes


def glb_vertices(path):
    """The vertices of each mesh of the GLB, by name."""
    with open(path, "rb") as f:
        data = f.read()
    length = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + length])
    return {m["name"]: sum(doc["accessors"][p["attributes"]["POSITION"]]["count"] for p in m["primitives"])
            for m in doc.get("meshes", [])}


cases = [("SHIP.ASC", os.path.join(source, "examples"))]
if corpus:
    cases += [(n, corpus) for n in sorted(os.listdir(corpus)) if n.upper().endswith(".ASC")]
failed = 0
print("scene          object                      vertices  faces  materials   (Blender / the scene)")
for name, folder in cases:
    work = tempfile.mkdtemp(prefix="korvexa-blender-")
    try:
        for f in os.listdir(folder):
            if f == name or f in ("SHIP.LST", "MATERIAL.DEF", "sailcloth.gif"):
                shutil.copy(os.path.join(folder, f), work)
        stem = name[:-4]
        subprocess.run([korvexa, "--glb", stem], cwd=work, check=True, timeout=60, capture_output=True,
                       env=dict(os.environ, KORVEXA=work, KORVEXA_NOSPLASH="1"))
        glb = next(os.path.join(work, f) for f in os.listdir(work) if f.upper() == stem.upper() + ".GLB")
        bpy.ops.wm.read_factory_settings(use_empty=True)
        bpy.ops.import_scene.gltf(filepath=glb)
        with open(os.path.join(work, name), encoding="latin-1") as f:
            meshes = scene_meshes(f.read())
        vertices = glb_vertices(glb)
        objects = {o.name: o for o in bpy.data.objects if o.type == "MESH"}
        if len(objects) != len(meshes):
            failed += 1
            print(f"{name:14} {len(objects)} mesh objects, the scene has {len(meshes)}   DIFFERS")
        for mesh in meshes:
            o = objects.get(mesh["name"])
            got = (len(o.data.vertices), len(o.data.polygons), [s.material.name if s.material else "" for s in o.material_slots]) if o else None
            want = (vertices.get(mesh["name"]), mesh["faces"], mesh["materials"])
            same = got == want
            failed += not same
            print(f"{name:14} {mesh['name'][:26]:26} {str(got[0]) if got else '-':>5}/{want[0]:<5} "
                  f"{str(got[1]) if got else '-':>4}/{want[1]:<4} {got[2] if got else '-'} / {want[2]}"
                  + ("" if same else "   DIFFERS"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
print(f"blender_import: {failed} differences" if failed else "blender_import: Blender imports every scene as written")
sys.exit(1 if failed else 0)
