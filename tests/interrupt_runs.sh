#!/bin/bash
# Whole runs of the built korvexa, without a terminal, that a signal stops or that run at once.
# SIGINT, SIGTERM or SIGHUP in phase 1, in a block that goes on in the work file or in phase 2
# must stop the run with its failure handling: the exit status 128 + the signal, the verdict
# "Converting failed !", "korvexa: interrupted" on standard error, no work file left and no world
# lost (in phase 1 the earlier world stays exactly as it was); a later run then makes the world a
# clean run makes. A run killed in phase 2 leaves its work file, which the next run must refuse
# to touch; one killed in phase 1 leaves its new world's own name, which the next run erases.
# Runs sharing a folder or a scene take turns: each makes the world a lone run makes, and a run
# waiting for its turn stops at a signal without touching the other's files.
#
# A run is caught at a stage by polling its folder until the stage shows, freezing the run with
# SIGSTOP, checking the stage again while the run stands still, and only then sending the signal
# and letting the run go on with SIGCONT: the signal meets that stage however fast the machine.
#
# Usage: interrupt_runs.sh PATH_TO_KORVEXA
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
suite interrupt_runs
at_exit 'kill -KILL $(jobs -p) 2>/dev/null'

console_has() { console_lines <"$1" | grep -qxF -- "$2"; }

nw='SHIP.WRL.$$$' # phase 1's new world, until it is complete
earlier=$work/EARLIER.WRL
printf 'an earlier run'"'"'s world\r\n' >"$earlier"

# Library of the runs, found through KORVEXA ($home); runs of scene P have none (nolib).
mkdir "$work/home" "$work/nolib"
home=$work/home
{
    for name in "Steel" "Glass" "Red plastic"; do
        printf 'MaterialName %s\n' "$name"
        printf '%s\n' "ambientColor 0.2 0.2 0.2" "diffuseColor 0.5 0.5 0.6" \
            "specularColor 1 1 1" "emissiveColor 0 0 0" "shininess 0.8" "transparency 0" ""
    done
} | crlf >"$work/home/MATERIAL.DEF"

# Scene P: one plain mesh of some 90 MB, for phase 1 and phase 2, converted without a library.
# Scene M: the same mesh with a material the library holds, so that the block outgrows what is
# held before the material is known and goes on in the work file, to be copied back from there.
{ header; mesh Hull 2000000; } >"$work/P.ASC"
{ header; mesh Hull 2000000 Steel; } >"$work/M.ASC"

n=0
# A fresh case folder holding scene $1 as SHIP.ASC (a hard link: the scene is only read), in $dir.
new_case() {
    home=$work/home
    [ "$1" = P ] && home=$work/nolib
    n=$((n + 1))
    dir="$work/case-$n"
    mkdir "$dir"
    ln "$work/$1.ASC" "$dir/SHIP.ASC"
}

options=() # the options of the runs that start starts
# Starts korvexa in the background in folder $1 on the word $2; the console goes to $3.console,
# standard error to $3.err; the run's id is $pid. The program keeps a signal ignored that it
# starts with ignored, as a caller may leave SIGINT (a script's background job) or SIGHUP (nohup):
# env gives the three their default.
start() {
    (cd "$1" && KORVEXA="$home" exec env --default-signal=HUP,INT,TERM "$korvexa" \
        "${options[@]}" "$2") \
        </dev/null >"$3.console" 2>"$3.err" &
    pid=$!
}

# Waits up to 20 seconds for the run $1 to say on its standard error (the file $2) that it waits
# (the line $3, when given).
awaits_turn() {
    local deadline=$((EPOCHSECONDS + 20))
    until [ "$(cat "$2" 2>/dev/null)" = "${3:-$waiting_line}" ]; do
        alive "$1" && [ "$EPOCHSECONDS" -le $deadline ] || return 1
        sleep 0.01
    done
}

# Stage tests on the folder $dir: "shows" is polled while the run goes on (builtins only, to poll
# fast), "holds" is checked while the run stands still, with the signal certain to meet the stage
# at the run's next read: phase 1 well short of its world; a block well short of going on in the
# work file; phase 2 well short of writing the new world.
shows_phase1() { [ -s "$dir/$nw" ] && [ ! -e "$dir/$wf" ]; }
holds_phase1() {
    [ ! -e "$dir/$wf" ] && ! console_has "$dir.console" "PHASE 2 ON PROGRESS" &&
        [ "$(size "$dir/$nw")" -lt $((phase1_size / 2)) ]
}
shows_splice() { [ -e "$dir/$wf" ]; }
holds_splice() {
    [ -e "$dir/$wf" ] && ! console_has "$dir.console" "PHASE 2 ON PROGRESS" &&
        [ "$(size "$dir/$wf")" -lt $((phase1_size / 2)) ]
}
shows_phase2() { [ -e "$dir/$wf" ]; }
holds_phase2() {
    [ -e "$dir/$wf" ] && console_has "$dir.console" "PHASE 2 ON PROGRESS" &&
        [ "$(size "$dir/$nw")" -lt $(($(size "$dir/$wf") / 2)) ]
}

# The run in $dir, ended with $status, was stopped by the signal $1 as a run must be, its folder
# left with the entries $2.
stopped_by() {
    local expected=$((128 + $(kill -l $1)))
    [ "$status" = $expected ] || fail "exit status $status, expected $expected"
    [ "$(last_console_line "$dir.console")" = "Converting failed !" ] ||
        fail "verdict '$(last_console_line "$dir.console")'"
    [ "$(cat "$dir.err")" = "korvexa: interrupted" ] || fail "standard error: $(cat "$dir.err")"
    [ "$(entries "$dir")" = "$2" ] || fail "entries '$(entries "$dir")'"
}

# The stage $1 shows, or the run $pid has ended.
shows_or_ends() { "shows_$1" || ! alive $pid; }
# The run $pid stands still or has ended, its state letter in $state.
stands_still() { ! read_state $pid || [ "$state" = T ] || [ "$state" = Z ]; }

# Starts a run on the scene in $dir and leaves it frozen at stage $1 (true), its id in $pid; the
# run is made from folder $2 on the word $3 when given. A run that slips past the stage before it
# is frozen is let go, its files removed (the world put back to the earlier one when the case
# began with it), and the run started again.
catch() {
    local stage=$1 attempt state
    for attempt in 1 2 3; do
        start "${2:-$dir}" "${3:-ship}" "$dir"
        if ! poll_until 60 shows_or_ends "$stage"; then
            fail "the run does not reach $stage within 60 seconds"
            kill -KILL $pid
            wait $pid 2>/dev/null
            return 1
        fi
        kill -STOP $pid
        poll_until 10 stands_still || fail "the run does not stop at SIGSTOP within 10 seconds"
        [ "$state" = T ] && "holds_$stage" && return 0
        echo "$suite_name: $case_name: the run slipped past $stage; once more"
        kill -CONT $pid
        finish $pid 120
        rm -f "$dir/SHIP.WRL" "$dir/$wf" "$dir/$nw" "$dir/SHIP.GLB"
        [ -n "${with_earlier:-}" ] && cp "$earlier" "$dir/SHIP.WRL"
        [ -n "${with_earlier_glb:-}" ] && cp "$earlier_glb" "$dir/SHIP.GLB"
    done
    fail "could not catch the run in $stage in 3 runs"
    return 1
}

# A run of its own in $dir that must succeed with the world $1.
expect_clean_run() {
    start "$dir" ship "$dir"
    finish $pid 120
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    [ "$(last_console_line "$dir.console")" = "Converting succeed." ] ||
        fail "verdict '$(last_console_line "$dir.console")'"
    [ -s "$dir.err" ] && fail "standard error: $(cat "$dir.err")"
    cmp -s "$dir/SHIP.WRL" "$1" || fail "the world differs from a clean run's"
    [ "$(entries "$dir")" = "SHIP.ASC SHIP.WRL " ] || fail "entries '$(entries "$dir")'"
}

# --- Reference worlds -----------------------------------------------------------------------

case_name="reference"
for scene in P M; do
    new_case $scene
    expect_clean_run "$dir/SHIP.WRL"
    eval "final_$scene=\$dir/SHIP.WRL"
done
# Phase 2 stops at once on a leftover work file: what stays is phase 1's world.
new_case P
echo leftover >"$dir/$wf"
start "$dir" ship "$dir"
finish $pid 120
[ "$status" = 1 ] || fail "exit status $status with a leftover work file, expected 1"
phase1_P=$dir/SHIP.WRL
phase1_size=$(size "$phase1_P")
ends_with "$phase1_P" "$end_marker" || fail "phase 1's world is incomplete"
cmp -s "$phase1_P" "$final_P" && fail "phase 2 changed nothing: it cannot be told from phase 1"

# --- A signal in phase 1, in a block going on in the work file, in phase 2 -------------------------------------------

# stage | signal | a second signal: sent with the first while the run is frozen, and again and
# again while it stops. It is numbered higher, so that the system hands the run the first one
# first; the exit status must still be the first's.
cases=(
    "phase1|INT|" "phase1|TERM|" "phase1|HUP|"
    "splice|INT|" "splice|TERM|" "splice|HUP|"
    "phase2|INT|" "phase2|TERM|" "phase2|HUP|"
    "phase1|HUP|INT" "splice|INT|TERM" "phase2|HUP|TERM"
)
# Sends the run $pid the signal $1 once more; succeeds when the run has ended.
second_signal_ends() { ! { kill -$1 $pid 2>/dev/null && alive $pid; }; }
for entry in "${cases[@]}"; do
    IFS='|' read -r stage signal second <<<"$entry"
    case_name="SIG${signal}${second:+_then_SIG$second}_in_$stage"
    scene=P
    [ $stage = splice ] && scene=M
    new_case $scene
    with_earlier=""
    if [ $stage != phase2 ]; then
        with_earlier=1
        cp "$earlier" "$dir/SHIP.WRL"
    fi
    catch $stage || continue
    kill -$signal $pid
    [ -n "$second" ] && kill -$second $pid
    kill -CONT $pid
    if [ -n "$second" ]; then
        poll_until 60 second_signal_ends $second # finish tells a run that outlasts it
    fi
    finish $pid 60
    stopped_by $signal "SHIP.ASC SHIP.WRL "
    world=$dir/SHIP.WRL
    case $stage in
    phase1 | splice)
        cmp -s "$world" "$earlier" || fail "the earlier world changed"
        ;;
    phase2)
        cmp -s "$world" "$phase1_P" || fail "the world is not phase 1's"
        ;;
    esac
    expect_clean_run "$([ $scene = P ] && echo "$final_P" || echo "$final_M")"
    rm -rf "$dir"
done
with_earlier=""

# --- A signal in a glTF run ----------------------------------------------------------------

# While the scene is read and while its GLB is written, the run stops with the same failure
# handling: the last GLB as it was and nothing under a name of the run's own. Scene S is a strip
# of smooth triangles, so that its GLB takes a while to write.
awk 'BEGIN { n = 400000
    printf "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
    printf "Named object: \"Strip\"\r\nTri-mesh, Vertices: %d     Faces: %d\r\n", n, n - 2
    printf "Vertex list:\r\n"
    for (i = 0; i < n; i++)
        printf "Vertex %d:  X:%d.5     Y:%d     Z:%d.25\r\n", i, i / 2, i % 2, i % 7
    printf "Face list:\r\n"
    for (i = 0; i < n - 2; i++)
        printf "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:0\r\nSmoothing:  1\r\n", i, i, i + 1, i + 2
}' >"$work/S.ASC"
ng='SHIP.GLB.$$$' # the GLB, until it is complete
earlier_glb=$work/EARLIER.GLB
printf 'an earlier run'"'"'s GLB' >"$earlier_glb"
options=(--glb)
case_name="glb_reference"
new_case S
start "$dir" ship "$dir"
finish $pid 120
[ "$status" = 0 ] || fail "the GLB run ended with $status: $(cat "$dir.err")"
final_glb=$dir/SHIP.GLB
glb_size=$(size "$final_glb")
shows_glbread() { console_has "$dir.console" "WRITING SHIP.GLB" && [ ! -e "$dir/$ng" ]; }
holds_glbread() { [ ! -e "$dir/$ng" ]; }
shows_glbwrite() { [ -s "$dir/$ng" ]; }
holds_glbwrite() { [ -e "$dir/$ng" ] && [ "$(size "$dir/$ng")" -lt $((glb_size / 2)) ]; }
with_earlier_glb=1
for entry in "glbread|INT" "glbread|TERM" "glbwrite|INT" "glbwrite|HUP"; do
    IFS='|' read -r stage signal <<<"$entry"
    case_name="SIG${signal}_in_$stage"
    new_case S
    cp "$earlier_glb" "$dir/SHIP.GLB"
    catch $stage || continue
    kill -$signal $pid
    kill -CONT $pid
    finish $pid 60
    stopped_by $signal "SHIP.ASC SHIP.GLB "
    cmp -s "$dir/SHIP.GLB" "$earlier_glb" || fail "the earlier GLB changed"
    start "$dir" ship "$dir"
    finish $pid 120
    [ "$status" = 0 ] || fail "the next run ended with $status"
    cmp -s "$dir/SHIP.GLB" "$final_glb" || fail "the next run's GLB is not a clean run's"
    rm -rf "$dir"
done
with_earlier_glb=""
options=()

# --- Killed in phase 1 ----------------------------------------------------------------------

# SIGKILL leaves the new world's own name, and the earlier world as it was. The next run erases
# the leftover and makes the world a clean run makes.
case_name="SIGKILL_in_phase1_then_a_new_run"
new_case P
with_earlier=1
cp "$earlier" "$dir/SHIP.WRL"
if catch phase1; then
    kill -KILL $pid
    wait $pid 2>/dev/null
    cmp -s "$dir/SHIP.WRL" "$earlier" || fail "the earlier world changed"
    [ -e "$dir/$nw" ] || fail "no new world left: the case shows nothing"
    expect_clean_run "$final_P"
fi
with_earlier=""
rm -rf "$dir"

# --- Killed in phase 2 ----------------------------------------------------------------------

# SIGKILL leaves phase 1's world under its name and the work file, one more name of it, with
# the compacted world's own name. The next run erases both as a stopped run's leftovers, says so
# for the work file, and makes the world a clean run makes.
case_name="SIGKILL_in_phase2_then_a_new_run"
new_case P
if catch phase2; then
    kill -KILL $pid
    wait $pid 2>/dev/null # quiet: the shell reports a job that SIGKILL ended
    status=$?
    [ "$status" = 137 ] || fail "exit status $status after SIGKILL"
    cmp -s "$dir/SHIP.WRL" "$phase1_P" || fail "the world is not phase 1's"
    [ "$dir/SHIP.WRL" -ef "$dir/$wf" ] || fail "the work file is not the world's other name"
    start "$dir" ship "$dir"
    finish $pid 120
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    [ "$(cat "$dir.err")" = 'korvexa: TEMP.$$$, left by a run that was stopped, is erased' ] ||
        fail "standard error: $(cat "$dir.err")"
    cmp -s "$dir/SHIP.WRL" "$final_P" || fail "the world is not a clean run's"
    [ "$(entries "$dir")" = "SHIP.ASC SHIP.WRL " ] || fail "entries '$(entries "$dir")'"
fi
rm -rf "$dir"

# --- Runs at once ---------------------------------------------------------------------------

# Ten different scenes of 1 to 5 MB in one folder, all started at once, three rounds. They share
# the work file, which each one's phase 2 uses.
case_name="ten_scenes_at_once"
home=$work/home
mkdir "$work/lone" "$work/together"
for i in $(seq 1 10); do
    {
        header
        mesh Hull$i $((i * 12000 + 15000)) "" $i
        mesh Trim$i 40 "Red plastic" $i
        [ $((i % 2)) = 0 ] && mesh Glass$i 9500 Glass $i
        mesh Rest$i 10 "" $i
    } >"$work/lone/S$i.ASC"
    ln "$work/lone/S$i.ASC" "$work/together/S$i.ASC"
    start "$work/lone" s$i "$work/lone/S$i"
    finish $pid 60
    [ "$status" = 0 ] || fail "the lone run of S$i ended with $status"
done
waited=0
for round in 1 2 3; do
    rm -f "$work/together/"*.WRL
    pids=()
    for i in $(seq 1 10); do
        start "$work/together" s$i "$work/together/S$i"
        pids+=($pid)
    done
    for i in $(seq 1 10); do
        finish ${pids[i - 1]} 120
        out=$work/together/S$i
        [ "$status" = 0 ] || fail "round $round: S$i ended with $status"
        [ "$(last_console_line "$out.console")" = "Converting succeed." ] ||
            fail "round $round: S$i's verdict '$(last_console_line "$out.console")'"
        err=$(cat "$out.err")
        [ -z "$err" ] || [ "$err" = "$waiting_line" ] ||
            fail "round $round: S$i's standard error: $err"
        [ -n "$err" ] && waited=$((waited + 1))
        cmp -s "$out.WRL" "$work/lone/S$i.WRL" || fail "round $round: S$i's world differs"
    done
    [ -e "$work/together/$wf" ] && fail "round $round: the work file is left"
done
echo "$suite_name: $case_name: $waited of 30 runs waited for their turn"
rm -rf "$work/lone" "$work/together"

# The same scene twice at once: from one folder, and from two folders on the scene's full name,
# so that only the world's turn keeps them apart, also when the scene is replaced by a copy of
# itself between the two. The first is frozen in phase 1 until the second says it waits: the
# runs are certain to meet.
for layout in one_folder two_folders two_folders_scene_replaced; do
    case_name="same_scene_twice_from_$layout"
    new_case P
    if [ $layout = one_folder ]; then
        first_cwd=$dir second_cwd=$dir word=ship line=$waiting_line
    else
        first_cwd=$dir-x second_cwd=$dir-y word=$dir/ship
        line="korvexa: waiting for another run of this world"
        mkdir "$first_cwd" "$second_cwd"
    fi
    catch phase1 "$first_cwd" "$word" || continue
    first=$pid
    # A copy of the scene put in its place: the second run reads another file, for one world.
    if [ $layout = two_folders_scene_replaced ]; then
        cp "$dir/SHIP.ASC" "$dir/copy" && mv "$dir/copy" "$dir/SHIP.ASC"
    fi
    start "$second_cwd" "$word" "$dir.second"
    second=$pid
    awaits_turn $second "$dir.second.err" "$line" || fail "the second run does not wait"
    kill -CONT $first
    finish $first 120
    [ "$status" = 0 ] || fail "the first run ended with $status"
    finish $second 120
    [ "$status" = 0 ] || fail "the second run ended with $status"
    [ -s "$dir.err" ] && fail "the first run's standard error: $(cat "$dir.err")"
    [ "$(cat "$dir.second.err")" = "$line" ] ||
        fail "the second run's standard error: $(cat "$dir.second.err")"
    for out in "$dir" "$dir.second"; do
        [ "$(last_console_line "$out.console")" = "Converting succeed." ] ||
            fail "verdict '$(last_console_line "$out.console")'"
    done
    cmp -s "$dir/SHIP.WRL" "$final_P" || fail "the world differs from a lone run's"
    [ "$(entries "$dir")" = "SHIP.ASC SHIP.WRL " ] || fail "entries '$(entries "$dir")'"
    if [ $layout != one_folder ]; then
        [ -z "$(entries "$first_cwd")$(entries "$second_cwd")" ] || fail "files left in the folders"
    fi
    rm -rf "$dir" "$dir-x" "$dir-y"
done

# A run waiting for its turn stops at a signal, at once and with its verdict, while the other
# run stands frozen in phase 1: not a byte of the other's files changes. The other then succeeds.
for signal in INT TERM HUP; do
    case_name="SIG${signal}_while_waiting_for_a_turn"
    new_case P
    catch phase1 || continue
    first=$pid
    start "$dir" ship "$dir.second"
    second=$pid
    awaits_turn $second "$dir.second.err" || fail "the second run does not wait"
    before=$(cd "$dir" && find . -printf '%p %s %T@ %i\n' | sort; md5sum "$nw")
    kill -$signal $second
    finish $second 20
    expected=$((128 + $(kill -l $signal)))
    [ "$status" = $expected ] || fail "the waiting run's exit status $status, expected $expected"
    [ "$(last_console_line "$dir.second.console")" = "Converting failed !" ] ||
        fail "the waiting run's verdict '$(last_console_line "$dir.second.console")'"
    [ "$(cat "$dir.second.err")" = "$waiting_line"$'\n'"korvexa: interrupted" ] ||
        fail "the waiting run's standard error: $(cat "$dir.second.err")"
    after=$(cd "$dir" && find . -printf '%p %s %T@ %i\n' | sort; md5sum "$nw")
    [ "$after" = "$before" ] ||
        fail "the other run's files changed: $(diff <(echo "$before") <(echo "$after"))"
    kill -CONT $first
    finish $first 120
    [ "$status" = 0 ] || fail "the other run ended with $status"
    [ -s "$dir.err" ] && fail "the other run's standard error: $(cat "$dir.err")"
    cmp -s "$dir/SHIP.WRL" "$final_P" || fail "the other run's world differs from a lone run's"
    [ "$(entries "$dir")" = "SHIP.ASC SHIP.WRL " ] || fail "entries '$(entries "$dir")'"
    rm -rf "$dir"
done

report "$n case folders"
