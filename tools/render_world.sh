#!/bin/sh
# Renders a converted world to a PNG picture: tools/render_world.sh NAME.WRL PICTURE.PNG [TURN]
# The world is inlined into a small VRML 97 scene that turns it about its vertical axis by TURN
# radians (-0.6 when not given: a third of the way round) and tilts it towards the camera, so the
# picture shows the model from the front, the side and above. view3dscene frames the whole scene
# and takes the screenshot under Xvfb; the picture is then cropped to the model and scaled to
# 800 x 600. Needs the Debian packages view3dscene, xvfb and python3-pil.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 NAME.WRL PICTURE.PNG [TURN]" >&2
    exit 2
fi
world=$(realpath "$1")
picture=$(realpath "$2")
turn=${3:--0.6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The world's own light shines along the view; a key light from above and the right gives the
# tops and the sides their own shades, and a weak fill light from the left lifts the shadows.
cat >"$work/view.wrl" <<EOF
#VRML V2.0 utf8
Background { skyColor [ 0.85 0.9 0.95 ] }
NavigationInfo { headlight FALSE }
DirectionalLight { direction -0.4 -0.8 -0.45 intensity 0.8 }
DirectionalLight { direction 0.7 0.2 -0.5 intensity 0.35 }
Transform {
  rotation 1 0 0 0.45
  children Transform { rotation 0 1 0 $turn children Inline { url "$world" } }
}
EOF

xvfb-run -a -s "-screen 0 1700x1300x24" \
    view3dscene "$work/view.wrl" --hide-extras --geometry 1600x1200 --anti-alias 4 \
    --screenshot 0 "$work/shot.png" >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    exit 1
}

/usr/bin/python3 "$(dirname "$0")/frame_picture.py" "$work/shot.png" "$picture"
echo "The picture is in $picture"
