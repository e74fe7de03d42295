# Checks shared by the world test scripts; sourced after they have set korvexa (the converter)
# and tool (vrml_check). Each check stops the script with a message when it fails.

fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# convert NAME VERDICT: converts NAME in the current folder; the run must end with VERDICT.
convert() {
    verdict=$("$korvexa" "$1" </dev/null | tail -n 1 | tr -d '\r')
    [ "$verdict" = "$2" ] || fail "$1: the run ends with '$verdict', expected '$2'"
}

# declared SCENE: the counts line vrml_check should print for SCENE's world: the faces and
# vertices declared on the scene's Tri-mesh lines.
declared() {
    awk 'toupper($0) ~ /TRI-MESH/ {
            f = toupper($0); sub(/.*FACES:/, "", f); faces += f
            v = toupper($0); sub(/.*VERTICES:/, "", v); vertices += v
        }
        END { printf "vrml1=1 triangles=%d points=0 coordinates=%d\n", faces, vertices }' "$1"
}

# counts WORLD: what vrml_check says of WORLD, which must load in Coin3D.
counts() {
    "$tool" "$1" 2>coin.err || fail "$1 does not load in Coin3D: $(cat coin.err)"
}

# expect_counts WORLD COUNTS: WORLD loads in Coin3D and has the counts line COUNTS.
expect_counts() {
    got=$(counts "$1")
    [ "$got" = "$2" ] || fail "$1: Coin3D counts '$got', expected '$2'"
}
