#!/bin/bash
# The Windows program under Wine against the Linux program, in whole runs on the same inputs:
# the sample, the golden cases, the shared corpus of real scenes (when it is there) and the usual
# failures. The console's bytes, the exit status and every file left must be the same. Then an
# interrupt in phase 2, and two runs taking turns in one folder.
#
# Usage: windows_runs.sh LINUX_KORVEXA WINDOWS_KORVEXA_EXE SOURCE_DIR [CORPUS_DIR]
# WINEPREFIX must name a prefix made for the run (tools/test_windows.sh makes one).
set -u
. "$(dirname "$0")/lib.sh"
linux=$(realpath "$1")
windows=$(realpath "$2")
source=$(realpath "$3")
corpus=${4:-}
suite windows_runs
export WINEDEBUG=-all
cases=0

# The files of a folder with their bytes' checksums, and the run's console and status.
outcome() {
    (cd "$1" && find . -type f ! -name '.console' ! -name '.status' -exec md5sum {} + | sort)
    md5sum <"$1/.console"
    cat "$1/.status"
}

# Starts the case NAME with an empty folder for each program.
new_case() {
    case_name=$1
    cases=$((cases + 1))
    rm -rf "$work/linux" "$work/windows"
    mkdir "$work/linux" "$work/windows"
}

# compare NAME WORD PREPARE: makes two folders with PREPARE (a function given the folder), runs
# the Linux program in one and the Windows program in the other on WORD, and compares.
compare() {
    new_case "$1"
    local word=$2 prepare=$3
    "$prepare" "$work/linux"
    "$prepare" "$work/windows"
    (cd "$work/linux" && KORVEXA= "$linux" "$word" </dev/null >.console 2>/dev/null; echo $? >.status)
    (cd "$work/windows" && KORVEXA= wine "$windows" "$word" </dev/null >.console 2>/dev/null
        echo $? >.status)
    if [ "$(outcome "$work/linux")" != "$(outcome "$work/windows")" ]; then
        fail "differs from the Linux program's run"
        diff <(outcome "$work/linux") <(outcome "$work/windows") >&2
        cmp "$work/linux/.console" "$work/windows/.console" >&2
    fi
}


compare sample ship sample
compare sample_named_with_extension SHIP.ASC sample
compare sample_with_lf_line_ends ship sample_lf_line_ends
compare leftover_work_file ship sample_with_leftover
compare read_only_world ship sample_read_only_world
compare world_is_a_folder ship sample_world_is_a_folder
compare missing_source ship nothing
compare no_word "" nothing

golden_case() {
    cp "$source/tests/fixtures/golden/$scene.asc" "$1/"
    cp "$source/tests/fixtures/golden/MATERIAL.DEF" "$1/"
    [ -f "$source/tests/fixtures/golden/$scene.lst" ] && cp "$source/tests/fixtures/golden/$scene.lst" "$1/"
    return 0
}
for path in "$source"/tests/fixtures/golden/*.asc; do
    scene=$(basename "$path" .asc)
    compare "golden_$scene" "$scene" golden_case
done

corpus_case() { cp "$corpus/$scene.ASC" "$1/"; }
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for path in "$corpus"/*.ASC; do
        scene=$(basename "$path" .ASC)
        compare "corpus_$scene" "$scene" corpus_case
    done
else
    echo "windows_runs: no corpus of real scenes: its cases skipped"
fi

# An interrupt and runs that take turns, as on Linux. Wine hands SIGINT to a console program as
# the Ctrl-C event. A scene of about 110 MB keeps phase 2 going while the run is caught there:
# frozen once the work file is there, interrupted, let go.
big() {
    { printf 'Named object: "Big"\r\nTri-mesh, Vertices: 3000000 Faces: 0\r\nVertex list:\r\n'
        yes 'Vertex 0:  X:1.5     Y:2.5     Z:3.5' | head -n 3000000; } >"$1/SHIP.ASC"
}
new_case ctrl_c_in_phase_2
big "$work/linux"
cp "$work/linux/SHIP.ASC" "$work/windows/"
# Phase 1's world, as a leftover work file leaves it: phase 2 stops at its rename.
printf 'left over\r\n' >"$work/linux/TEMP.\$\$\$"
(cd "$work/linux" && "$linux" ship </dev/null >/dev/null 2>&1)
caught=false
phase_2_or_end() { [ -e "$work/windows/TEMP.\$\$\$" ] || ! alive $runner; }
for attempt in 1 2 3; do
    rm -f "$work/windows/SHIP.WRL"
    (cd "$work/windows" && exec wine "$windows" ship </dev/null >.console 2>.err) &
    runner=$!
    poll_until 120 phase_2_or_end ||
        { fail "the run neither reaches phase 2 nor ends within 120 s"; kill -KILL $runner; }
    pid=$(pgrep -f "$windows ship" | head -n 1)
    if [ -n "$pid" ] && kill -STOP "$pid" 2>/dev/null && [ -e "$work/windows/TEMP.\$\$\$" ]; then
        kill -INT "$pid"
        kill -CONT "$pid"
        caught=true
    fi
    finish $runner 120
    $caught && break
done
if ! $caught; then
    fail "phase 2 was never caught"
else
    [ $status = 130 ] || fail "exit status $status, expected 130"
    [ "$(tail -n 1 "$work/windows/.err")" = "korvexa: interrupted" ] ||
        fail "standard error: $(cat "$work/windows/.err")"
    [ -e "$work/windows/TEMP.\$\$\$" ] && fail "the work file is left"
    cmp -s "$work/windows/SHIP.WRL" "$work/linux/SHIP.WRL" || fail "the world is not phase 1's"
    echo "windows_runs: $case_name: stopped with $status, the world of phase 1 back ($(stat -c %s "$work/windows/SHIP.WRL") bytes)"
fi

# Two scenes at once in one folder: the later run waits its turn, then both worlds are those of
# lone runs. The first run is held still while it has the turn, so that the second meets it
# however fast or loaded the machine is.
new_case two_runs_in_one_folder
big "$work/windows"
cp "$source/examples/SHIP.ASC" "$work/windows/SMALL.ASC"
cp "$work/windows/SHIP.ASC" "$work/windows/SMALL.ASC" "$work/linux/"
(cd "$work/linux" && "$linux" ship && "$linux" small) </dev/null >/dev/null 2>&1
(cd "$work/windows" && exec wine "$windows" ship </dev/null >.console1 2>.err1) &
first=$!
phase_1_or_end() { [ -s "$work/windows/SHIP.WRL.\$\$\$" ] || ! alive $first; }
poll_until 120 phase_1_or_end || fail "the first run neither writes its world nor ends within 120 s"
held=$(pgrep -f "$windows ship" | head -n 1)
[ -n "$held" ] && kill -STOP "$held" 2>/dev/null || fail "the first run ended before it was held"
(cd "$work/windows" && exec wine "$windows" small </dev/null >.console2 2>.err2) &
second=$!
said_waiting() { grep -qx "$waiting_line" "$work/windows/.err2" 2>/dev/null || ! alive $second; }
poll_until 120 said_waiting || fail "the second run neither waits nor ends within 120 s"
[ -n "$held" ] && kill -CONT "$held" 2>/dev/null
finish $first 300
[ $status = 0 ] || fail "the first run failed"
finish $second 120
[ $status = 0 ] || fail "the second run failed"
grep -qx "$waiting_line" "$work/windows/.err2" ||
    fail "the second run did not wait: $(cat "$work/windows/.err2")"
for world in SHIP.WRL SMALL.WRL; do
    cmp -s "$work/windows/$world" "$work/linux/$world" || fail "$world differs from a lone run's"
done
echo "windows_runs: $case_name: the second run said '$(cat "$work/windows/.err2")'"

# In a terminal (tmux; Wine gives the program a console on it): the title picture shows, a key
# ends it, and the run goes on to its coloured verdict.
if command -v tmux >/dev/null; then
    new_case title_picture_in_a_console
    sample "$work/windows"
    socket=korvexa-windows-$$
    t() { LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null "$@"; }
    t new-session -d -s w -x 100 -y 30 -c "$work/windows" \
        "WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all wine '$windows' ship; echo status-\$?; sleep 60"
    seen() { # waits up to 60 seconds for the text on the screen: Wine's console starts slowly
        for _ in $(seq 600); do
            t capture-pane -p -t w | grep -qF -- "$1" && return 0
            sleep 0.1
        done
        return 1
    }
    seen "▀" || fail "no title picture"
    t send-keys -t w x
    seen "status-0" || fail "the run did not end with status 0"
    t capture-pane -p -t w | grep -qx "Converting succeed." || fail "no verdict"
    t capture-pane -p -e -t w | grep -qF $'\e[33mConverting succeed.' || fail "the verdict not brown"
    t capture-pane -p -t w | grep -qF "▀" && fail "the picture stayed"
    t kill-server
else
    echo "windows_runs: no tmux: title_picture_in_a_console skipped"
fi

report "$cases cases"
