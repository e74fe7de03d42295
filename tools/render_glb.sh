#!/bin/sh
# Renders a GLB to a PNG picture as Blender shows it after importing it:
#   tools/render_glb.sh NAME.GLB PICTURE.PNG [TURN]
# The scene is turned about its vertical axis by TURN radians (-0.6 when not given) and tilted
# towards the camera as tools/render_world.sh turns a world, so the two pictures of a scene show
# it from the same side. Blender (headless, Cycles on the processor) imports the file with its
# own glTF importer, frames the whole scene, and lights it with a sun from above and the sky.
# Needs the Debian package blender.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 NAME.GLB PICTURE.PNG [TURN]" >&2
    exit 2
fi
glb=$(realpath "$1")
picture=$(realpath "$2")
turn=${3:--0.6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log
KORVEXA_GLB=$glb KORVEXA_PICTURE=$work/shot.png KORVEXA_TURN=$turn \
    blender -b --factory-startup --python-expr '
import bpy, math, os, numpy
numpy.bool = bool  # Debian 12'"'"'s numpy lacks the alias that Blender 3.4'"'"'s importer takes
from mathutils import Vector
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=os.environ["KORVEXA_GLB"])
scene = bpy.context.scene
meshes = [o for o in scene.objects if o.type == "MESH"]
if not meshes:
    raise SystemExit("render_glb: the file holds no mesh")
# The imported cameras and lights are the scene author'"'"'s; the picture uses its own.
for o in [o for o in scene.objects if o.type in ("CAMERA", "LIGHT")]:
    bpy.data.objects.remove(o)
bpy.context.view_layer.update()
corners = [o.matrix_world @ Vector(c) for o in meshes for c in o.bound_box]
low = Vector([min(c[i] for c in corners) for i in range(3)])
high = Vector([max(c[i] for c in corners) for i in range(3)])
centre, radius = (low + high) / 2, max((high - low).length / 2, 1e-6)
pivot = bpy.data.objects.new("pivot", None)
scene.collection.objects.link(pivot)
pivot.location = centre
bpy.context.view_layer.update()
for o in [o for o in scene.objects if o.parent is None and o is not pivot]:
    o.parent = pivot
    o.matrix_parent_inverse = pivot.matrix_world.inverted()
# The turn about the vertical axis first, then the tilt towards the camera.
pivot.rotation_mode = "ZYX"
pivot.rotation_euler = (0.45, 0, float(os.environ["KORVEXA_TURN"]))
camera = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
scene.collection.objects.link(camera)
camera.data.sensor_fit = "VERTICAL"
camera.data.angle = math.radians(40)
camera.location = centre + Vector((0, -radius / math.sin(math.radians(20)) * 1.05, 0))
camera.rotation_euler = (math.radians(90), 0, 0)
camera.data.clip_start, camera.data.clip_end = radius * 0.01, radius * 10
scene.camera = camera
sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
scene.collection.objects.link(sun)
sun.data.energy = 2.5
sun.rotation_euler = (math.radians(55), 0, math.radians(-35))
scene.world = bpy.data.worlds.new("sky")
scene.world.color = (0.25, 0.27, 0.3)
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 64
scene.cycles.use_denoising = False
scene.render.resolution_x, scene.render.resolution_y = 1600, 1200
scene.render.film_transparent = True
scene.view_settings.view_transform = "Standard"
scene.render.filepath = os.environ["KORVEXA_PICTURE"]
bpy.ops.render.render(write_still=True)
' >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
[ -s "$work/shot.png" ] || { cat "$log" >&2; echo "render_glb: no picture made" >&2; exit 1; }

/usr/bin/python3 "$(dirname "$0")/frame_picture.py" "$work/shot.png" "$picture"
echo "The picture is in $picture"
