#!/bin/bash
# Whole runs of the built korvexa meeting real failures of the system: a full disk (a file-size
# limit) in phase 1, in a block going on in the work file and in phase 2, names taken by a directory, a read-only world, a
# work file left over as a symbolic link, a source that is a directory, a read-only folder. Every
# run must end with its verdict and the exit status that goes with it (0 after "Converting
# succeed.", 1 after "Converting failed !"), leave the scene, the list and the library as they
# were, leave no file but the expected ones, and lose no world. Where a case names the line on
# standard error that says why, it must be exactly that line.
#
# Usage: os_faults.sh PATH_TO_KORVEXA
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
suite os_faults

# The ambient light, and a camera that the run skips.
scene_start() {
    header
    printf 'Named object: "Camera01"\r\nCamera (100.000000mm lens)\r\n\r\n'
}

# Scene A: six objects whose materials are all found. The library's body lines are long, so
# that each splice adds more than 1 KiB to the world: some limit then falls between the world
# before a splice and the world after it. Part5's block (about 32 bytes of world a vertex) is
# longer than what is held in memory before its material is known (1 MiB), so that it goes on in
# the work file and is copied back from there; the others are spliced in memory.
mkdir -p "$work/inputs/A" "$work/inputs/B" "$work/inputs/C"
{
    scene_start
    for i in 1 2 3 4 5 6; do
        if [ $i = 5 ]; then mesh "Part$i" 40000 Glass
        elif [ $((i % 2)) = 0 ]; then mesh "Part$i" 3 "Red plastic"
        else mesh "Part$i" 3 Glass; fi
    done
} >"$work/inputs/A/SHIP.ASC"
printf 'obj="Part2" url="part2.htm" texture="wood.gif"\r\n' >"$work/inputs/A/SHIP.LST"
pad=$(printf '%0200d' 0 | tr 0 x)
{
    for name in "Red plastic" "Glass"; do
        echo "MaterialName $name"
        for field in "ambientColor 0.2 0 0" "diffuseColor 0.8 0 0" "specularColor 1 1 1" \
            "emissiveColor 0 0 0" "shininess 0.5" "transparency 0"; do
            echo "$field # $pad"
        done
        echo ""
    done
} | crlf >"$work/inputs/A/MATERIAL.DEF"

# Scene B: compaction only shrinks a world, except that an index block without elements gains
# an empty line. A scene of 700 empty meshes makes the compacted world 1400 bytes longer than
# phase 1's, so some limit lets phase 1 through and stops phase 2.
{
    scene_start
    for i in $(seq 1 700); do
        printf 'Named object: "E%d"\r\nTri-mesh, Vertices: 0     Faces: 0\r\n' "$i"
        printf 'Vertex list:\r\nFace list:\r\n\r\n'
    done
} >"$work/inputs/B/SHIP.ASC"

# Scene C: a small plain scene.
{ scene_start; mesh Box 3; mesh Cone 3; } >"$work/inputs/C/SHIP.ASC"

n=0
# Makes a fresh case folder from the inputs of a scene, in $dir.
new_case() {
    n=$((n + 1))
    dir="$work/case-$n"
    mkdir -p "$dir/home"
    cp "$work/inputs/$1/SHIP.ASC" "$dir/"
    [ -f "$work/inputs/$1/SHIP.LST" ] && cp "$work/inputs/$1/SHIP.LST" "$dir/"
    [ -f "$work/inputs/$1/MATERIAL.DEF" ] && cp "$work/inputs/$1/MATERIAL.DEF" "$dir/home/"
    return 0
}

# Runs korvexa in the folder (on the word ship unless one is given), under a file-size limit in
# KiB when one is given. The console goes through a pipe, which no file-size limit touches;
# standard error goes to $dir.err, the exit status to $dir.status.
run() {
    local dir=$1 limit=${2:-unlimited} word=${3:-ship}
    (cd "$dir" && ulimit -f "$limit" && KORVEXA="$dir/home" exec "$korvexa" "$word") \
        </dev/null 2>"$dir.err" | console_lines >"$dir.console"
    echo "${PIPESTATUS[0]}" >"$dir.status"
}

console_has() { grep -qxF -- "$2" "$1.console"; }

# The verdict line is the console's last one, and the exit status goes with it.
expect_verdict() {
    local last status expected=1
    last=$(tail -n 1 "$1.console")
    [ "$last" = "$2" ] || fail "verdict '$last', expected '$2'"
    [ "$2" = "Converting succeed." ] && expected=0
    case $2 in *" is not found !") expected=2 ;; esac
    status=$(cat "$1.status")
    [ "$status" = $expected ] || fail "exit status $status after '$2', expected $expected"
}

# Standard error holds exactly that line.
expect_error() {
    [ "$(cat "$1.err")" = "$2" ] || fail "standard error '$(cat "$1.err")', expected '$2'"
}

# The folder holds exactly the given entries; the scene's inputs are as they were.
expect_files() {
    local dir=$1 scene=$2
    shift 2
    local found expected
    found=$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    [ "$found" = "$expected" ] || fail "entries '$found', expected '$expected'"
    cmp -s "$dir/SHIP.ASC" "$work/inputs/$scene/SHIP.ASC" || fail "the scene changed"
    if [ -f "$work/inputs/$scene/SHIP.LST" ]; then
        cmp -s "$dir/SHIP.LST" "$work/inputs/$scene/SHIP.LST" || fail "the list changed"
    fi
    if [ -f "$work/inputs/$scene/MATERIAL.DEF" ]; then
        cmp -s "$dir/home/MATERIAL.DEF" "$work/inputs/$scene/MATERIAL.DEF" ||
            fail "the library changed"
    fi
}

inputs_of() {
    echo SHIP.ASC home
    [ -f "$work/inputs/$1/SHIP.LST" ] && echo SHIP.LST
    [ -f "$work/inputs/$1/MATERIAL.DEF" ] && echo home/MATERIAL.DEF
}


# --- Reference worlds ---------------------------------------------------------------------

declare -A final_world phase1_world
for scene in A B C; do
    case_name="reference_$scene"
    new_case $scene
    run "$dir"
    expect_verdict "$dir" "Converting succeed."
    final_world[$scene]="$dir/SHIP.WRL"
    # Phase 2 fails at once on a leftover work file: what stays is phase 1's world. Scene A's
    # long block meets the leftover first, so A has no phase 1 world of its own here.
    if [ $scene != A ]; then
        new_case $scene
        echo leftover >"$dir/TEMP.\$\$\$"
        run "$dir"
        expect_verdict "$dir" "Converting failed !"
        console_has "$dir" "Disk access error on phase 2." || fail "no phase 2 message"
        expect_error "$dir" 'korvexa: cannot rename SHIP.WRL to TEMP.$$$: a file of that name exists (left by an earlier run? it may hold a complete world: rename or delete it)'
        grep -qx leftover "$dir/TEMP.\$\$\$" || fail "the leftover changed"
        ends_with "$dir/SHIP.WRL" "$end_marker" || fail "phase 1 world incomplete"
        phase1_world[$scene]="$dir/SHIP.WRL"
    fi
done

# --- A full disk: every limit up to the size of the world ---------------------------------

# An earlier run's world in the case folder: what a failed phase 1 must leave as it was.
earlier_world() { printf 'an older world\r\n' >"$1/SHIP.WRL"; }
is_earlier_world() { [ "$(cat "$1/SHIP.WRL")" = $'an older world\r' ]; }

# Scene A: the limit meets phase 1, writing its world or the work file that the long block goes
# on in: the earlier world stays as it was. Phase 1's world is the longest file of the run: the
# limits go up to the first that lets the run through, by the KiB up to 64 KiB and by 8 KiB from
# there.
declare -A met
for limit in $(seq 1 64) $(seq 72 8 $(($(size "$work/inputs/A/SHIP.ASC") * 2 / 1024))); do
    case_name="file_size_limit_scene_A_${limit}KiB"
    new_case A
    earlier_world "$dir"
    run "$dir" "$limit"
    expect_files "$dir" A $(inputs_of A) SHIP.WRL
    world="$dir/SHIP.WRL"
    if cmp -s "$world" "${final_world[A]}"; then
        expect_verdict "$dir" "Converting succeed."
        met[none]=$((${met[none]:-0} + 1))
        break
    fi
    expect_verdict "$dir" "Converting failed !"
    console_has "$dir" "PHASE 2 ON PROGRESS" && fail "phase 2 ran after phase 1 failed"
    is_earlier_world "$dir" || fail "the earlier world changed"
    if grep -qF 'TEMP.$$$' "$dir.err"; then
        met[work_file]=$((${met[work_file]:-0} + 1))
    else
        met[phase1]=$((${met[phase1]:-0} + 1))
    fi
done

# Scene B: limits around its phase 1 world.
first=$(($(size "${phase1_world[B]}") / 1024))
last=$(($(size "${final_world[B]}") / 1024 + 1))
for limit in $(seq $first $last); do
    case_name="file_size_limit_scene_B_${limit}KiB"
    new_case B
    earlier_world "$dir"
    run "$dir" "$limit"
    expect_files "$dir" B $(inputs_of B) SHIP.WRL
    world="$dir/SHIP.WRL"
    if cmp -s "$world" "${final_world[B]}"; then
        expect_verdict "$dir" "Converting succeed."
    elif console_has "$dir" "PHASE 2 ON PROGRESS"; then
        expect_verdict "$dir" "Converting failed !"
        console_has "$dir" "Disk access error on phase 2." && fail "phase 2 could not set up"
        expect_error "$dir" "korvexa: cannot write SHIP.WRL: the file would pass the size limit"
        cmp -s "$world" "${phase1_world[B]}" || fail "phase 1's world is not back in place"
        met[phase2]=$((${met[phase2]:-0} + 1))
    else
        expect_verdict "$dir" "Converting failed !"
        is_earlier_world "$dir" || fail "the earlier world changed"
    fi
done

case_name="file_size_limits"
for stage in phase1 work_file phase2 none; do
    [ -n "${met[$stage]:-}" ] || fail "no limit met $stage"
done
echo "os_faults: file-size limits met phase 1 in ${met[phase1]:-0} runs, the work file in" \
    "${met[work_file]:-0}, phase 2 in ${met[phase2]:-0}; ${met[none]:-0} runs of scene A succeeded"

# --- Names taken, read-only files, links, directories -------------------------------------

case_name="world_name_taken_by_a_directory"
new_case C
mkdir "$dir/ship.wrl"
run "$dir"
expect_verdict "$dir" "Converting failed !"
console_has "$dir" "Disk access error on phase 1." || fail "no phase 1 message"
expect_error "$dir" "korvexa: cannot create ship.wrl: is a directory"
expect_files "$dir" C $(inputs_of C) ship.wrl

case_name="work_file_name_taken_by_a_directory"
new_case C
mkdir "$dir/TEMP.\$\$\$"
run "$dir"
expect_verdict "$dir" "Converting failed !"
console_has "$dir" "Disk access error on phase 2." || fail "no phase 2 message"
expect_error "$dir" 'korvexa: cannot rename SHIP.WRL to TEMP.$$$: a file of that name exists (left by an earlier run? it may hold a complete world: rename or delete it)'
expect_files "$dir" C $(inputs_of C) SHIP.WRL 'TEMP.$$$'
cmp -s "$dir/SHIP.WRL" "${phase1_world[C]}" || fail "phase 1's world changed"

case_name="read_only_world"
new_case C
printf 'an older world\r\n' >"$dir/SHIP.WRL"
chmod a-w "$dir/SHIP.WRL"
run "$dir"
expect_verdict "$dir" "Converting failed !"
console_has "$dir" "Disk access error on phase 1." || fail "no phase 1 message"
expect_error "$dir" "korvexa: cannot create SHIP.WRL: permission denied"
expect_files "$dir" C $(inputs_of C) SHIP.WRL
[ "$(cat "$dir/SHIP.WRL")" = $'an older world\r' ] || fail "the read-only world changed"
[ "$(stat -c %a "$dir/SHIP.WRL")" = 444 ] || fail "the read-only world changed its mode"

# Under a read-only umask the program's own files are still its own: the work file goes, the run
# succeeds and its world is read-only, as the umask says; a later run may not replace it.
for scene in C A; do
    case_name="read_only_umask_scene_$scene"
    new_case $scene
    (cd "$dir" && umask 0222 && KORVEXA="$dir/home" exec "$korvexa" ship) </dev/null \
        2>"$dir.err" | console_lines >"$dir.console"
    echo "${PIPESTATUS[0]}" >"$dir.status"
    expect_verdict "$dir" "Converting succeed."
    expect_error "$dir" ""
    expect_files "$dir" $scene $(inputs_of $scene) SHIP.WRL
    cmp -s "$dir/SHIP.WRL" "${final_world[$scene]}" || fail "the world differs"
    [ "$(stat -c %a "$dir/SHIP.WRL")" = 444 ] || fail "the world's mode is not the umask's"
    run "$dir"
    expect_verdict "$dir" "Converting failed !"
    expect_error "$dir" "korvexa: cannot create SHIP.WRL: permission denied"
    expect_files "$dir" $scene $(inputs_of $scene) SHIP.WRL
    cmp -s "$dir/SHIP.WRL" "${final_world[$scene]}" || fail "the read-only world changed"
done

# A leftover work file that is a symbolic link is never followed nor replaced, whether its
# target exists or not, in phase 2 and by a block that goes on in the work file (scene A's long
# one; the splices made in memory pass it).
mkdir "$work/elsewhere"
for scene in C A; do
    for target in existing missing; do
        case_name="leftover_work_file_is_a_link_to_a_${target}_file_scene_$scene"
        new_case $scene
        [ $scene = A ] && earlier_world "$dir"
        rm -f "$work/elsewhere/$target"
        [ $target = existing ] && printf 'not yours\r\n' >"$work/elsewhere/$target"
        ln -s "$work/elsewhere/$target" "$dir/TEMP.\$\$\$"
        run "$dir"
        expect_verdict "$dir" "Converting failed !"
        expect_files "$dir" $scene $(inputs_of $scene) SHIP.WRL 'TEMP.$$$'
        [ "$(readlink "$dir/TEMP.\$\$\$")" = "$work/elsewhere/$target" ] || fail "the link changed"
        if [ $target = existing ]; then
            [ "$(cat "$work/elsewhere/$target")" = $'not yours\r' ] || fail "the target changed"
        else
            [ -e "$work/elsewhere/$target" ] && fail "the link's target was created"
        fi
        if [ $scene = C ]; then
            console_has "$dir" "Disk access error on phase 2." || fail "no phase 2 message"
            cmp -s "$dir/SHIP.WRL" "${phase1_world[C]}" || fail "phase 1's world changed"
        else
            is_earlier_world "$dir" || fail "the earlier world changed"
        fi
    done
done

case_name="source_is_a_directory"
dir="$work/case-source-directory"
mkdir -p "$dir/SHIP.ASC" "$dir/home"
run "$dir"
expect_verdict "$dir" "SHIP.ASC is not found !"
expect_error "$dir" "korvexa: cannot open SHIP.ASC: is a directory"
[ "$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./SHIP.ASC ./home " ] ||
    fail "entries were created"

# A world on another file system than the current directory cannot be renamed to the work
# file: phase 2 fails and phase 1's world stays, with every material in its block (scene A's
# long block goes on in the work file of the current directory, which needs no rename).
case_name="world_on_another_file_system"
other=$(mktemp -d /dev/shm/korvexa-os-faults-XXXXXX 2>/dev/null)
if [ -n "$other" ] && [ "$(stat -c %d "$other")" != "$(stat -c %d "$work")" ]; then
    for scene in C A; do
        new_case $scene
        cp "$work/inputs/$scene/SHIP.ASC" "$other/SHIP.ASC"
        earlier_world "$other"
        [ -f "$dir/SHIP.LST" ] && cp "$dir/SHIP.LST" "$other/SHIP.LST"
        run "$dir" unlimited "$other/ship"
        expect_verdict "$dir" "Converting failed !"
        expect_error "$dir" "korvexa: cannot rename $other/SHIP.WRL to TEMP.\$\$\$: it lies on another file system than the current folder (run korvexa from the scene's folder)"
        console_has "$dir" "Disk access error on phase 2." || fail "no phase 2 message"
        if [ $scene = C ]; then
            cmp -s "$other/SHIP.WRL" "${phase1_world[C]}" || fail "phase 1's world changed"
        else
            ends_with "$other/SHIP.WRL" "$end_marker" || fail "phase 1's world is incomplete"
            [ "$(grep -c $'^  Material {\r$' "$other/SHIP.WRL")" = 6 ] ||
                fail "a material is missing"
            [ -e "$other/SHIP.WRL.\$\$\$" ] && fail "the new world's own name is left"
        fi
        expect_files "$dir" $scene $(inputs_of $scene)
    done
    rm -rf "$other"
else
    [ -n "$other" ] && rm -rf "$other"
    echo "os_faults: skipped $case_name: no second file system at /dev/shm"
fi

case_name="missing_source"
new_case C
run "$dir" unlimited nothere
expect_verdict "$dir" "NOTHERE.ASC is not found !"
expect_error "$dir" "korvexa: cannot open NOTHERE.ASC: no such file or directory"
expect_files "$dir" C $(inputs_of C)

# A folder its user may not write: phase 1 cannot create the new world there, whether a
# writable world is there already or not, and the world stays as it was. Root writes
# everywhere: as root the runs are made as the user nobody.
as_user=""
if [ "$(id -u)" = 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    $as_user true 2>/dev/null || as_user=skip
fi
if [ "$as_user" != skip ]; then
    chmod 755 "$work"
    for world in none writable; do
        case_name="read_only_folder_world_$world"
        new_case C
        if [ $world = writable ]; then
            printf 'an older world\r\n' >"$dir/SHIP.WRL"
            chmod 666 "$dir/SHIP.WRL"
        fi
        chmod -R a+rX "$dir"
        chmod a-w "$dir"
        (cd "$dir" && KORVEXA="$dir/home" exec $as_user "$korvexa" ship) </dev/null \
            2>"$dir.err" | console_lines >"$dir.console"
        echo "${PIPESTATUS[0]}" >"$dir.status"
        expect_verdict "$dir" "Converting failed !"
        expect_error "$dir" "korvexa: cannot create SHIP.WRL: permission denied"
        if [ $world = none ]; then
            expect_files "$dir" C $(inputs_of C)
        else
            is_earlier_world "$dir" || fail "the earlier world changed"
        fi
        chmod u+w "$dir"
    done
else
    echo "os_faults: skipped the read-only folder: setpriv cannot run as nobody"
fi

report "$n runs in case folders"
