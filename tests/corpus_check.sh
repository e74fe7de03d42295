#!/bin/sh
# corpus_check.sh KORVEXA VRML_CHECK TOVRMLX3D CORPUS
# Converts every real scene CORPUS/*.ASC in a temporary folder and checks that the run succeeds
# and that the world loads in Coin3D as VRML 1.0, with one triangle per declared face and one
# point per declared vertex, and in Castle Game Engine's tovrmlx3d without a word of complaint.
# Exits 77 (skipped) when CORPUS is absent.
set -eu
korvexa=$1 tool=$2 tovrmlx3d=$3 corpus=$4
. "$(dirname "$0")/world_checks.sh"

if [ ! -d "$corpus" ]; then
    echo "corpus_check.sh: no real scenes at $corpus: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for scene in "$corpus"/*.ASC; do
    name=$(basename "$scene" .ASC)
    cp "$scene" .
    convert "$name" "Converting succeed."
    expect=$(declared "$name.ASC")
    expect_counts "$name.WRL" "$expect"
    "$tovrmlx3d" "$name.WRL" --encoding=classic >/dev/null 2>castle.err ||
        fail "$name.WRL: tovrmlx3d fails: $(cat castle.err)"
    [ ! -s castle.err ] || fail "$name.WRL: tovrmlx3d complains: $(cat castle.err)"
    rm "$name.ASC" "$name.WRL"
    echo "$name.ASC: $expect"
done
