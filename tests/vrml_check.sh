#!/bin/sh
# vrml_check.sh KORVEXA VRML_CHECK SCENE [SIDE_FILE...]
# Converts SCENE with its side files (object list, MATERIAL.DEF) in a temporary folder and checks
# that the world loads in Coin3D as VRML 1.0 with one triangle per declared face and one point
# per declared vertex; then that the world as phase 1 leaves it has the same counts.
set -eu
korvexa=$1 tool=$2 scene=$3
shift 3
. "$(dirname "$0")/world_checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$scene" "$@" "$work"
cd "$work"
export KORVEXA="$work"
name=$(basename "$scene")
name=${name%.*}
world=$(echo "$name" | tr a-z A-Z).WRL

convert "$name" "Converting succeed."
expect_counts "$world" "$(declared "$(basename "$scene")")"
mv "$world" compacted.wrl

# A leftover work file makes phase 2 fail and keeps the world as phase 1 wrote it. A found
# material would send phase 1 itself through the work file, so the library goes first; materials
# change no count.
rm -f MATERIAL.DEF
: >'TEMP.$$$'
convert "$name" "Converting failed !"
expect_counts "$world" "$(counts compacted.wrl)"

# Phase 1 writes "   point [" on a line of its own; phase 2 joins it with the points.
lone_points() { tr -d '\r' <"$1" | grep -c -x '   point \[' || true; }
[ "$(lone_points "$world")" -gt 0 ] || fail "$world: phase 1's world is already compacted"
[ "$(lone_points compacted.wrl)" -eq 0 ] || fail "$world: the compacted world is not compacted"
