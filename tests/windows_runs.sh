#!/bin/bash
# The Windows program under Wine against the Linux program, in whole runs on the same inputs:
# the sample, the golden cases, the shared corpus of real scenes (when it is there) and the usual
# failures. The console's bytes, the exit status and every file left must be the same.
#
# Usage: windows_runs.sh LINUX_KORVEXA WINDOWS_KORVEXA_EXE SOURCE_DIR [CORPUS_DIR]
# WINEPREFIX must name a prefix made for the run (tools/test_windows.sh makes one).
set -u
linux=$(realpath "$1")
windows=$(realpath "$2")
source=$(realpath "$3")
corpus=${4:-}
work=$(mktemp -d /tmp/korvexa-windows-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export WINEDEBUG=-all
failures=0
cases=0

fail() {
    echo "windows_runs: $case_name: $*" >&2
    failures=$((failures + 1))
}

# The files of a folder with their bytes' checksums, and the run's console and status.
outcome() {
    (cd "$1" && find . -type f ! -name '.console' ! -name '.status' -exec md5sum {} + | sort)
    md5sum <"$1/.console"
    cat "$1/.status"
}

# compare NAME WORD PREPARE: makes two folders with PREPARE (a function given the folder), runs
# the Linux program in one and the Windows program in the other on WORD, and compares.
compare() {
    case_name=$1
    local word=$2 prepare=$3
    cases=$((cases + 1))
    rm -rf "$work/linux" "$work/windows"
    mkdir "$work/linux" "$work/windows"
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

sample() { cp "$source"/examples/* "$1/"; }
sample_with_leftover() { sample "$1"; printf 'left over\r\n' >"$1/TEMP.\$\$\$"; }
sample_read_only_world() { sample "$1"; printf 'older\r\n' >"$1/SHIP.WRL"; chmod a-w "$1/SHIP.WRL"; }
sample_world_is_a_folder() { sample "$1"; mkdir "$1/SHIP.WRL"; }
sample_lf_line_ends() { sample "$1"; sed -i 's/\r$//' "$1/SHIP.ASC" "$1/SHIP.LST" "$1/MATERIAL.DEF"; }
nothing() { :; }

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

echo "windows_runs: $cases cases, $failures differing"
[ $failures = 0 ]
