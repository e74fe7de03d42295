#!/bin/bash
# The WebAssembly converter under node (korvexa-wasm, web/node_korvexa.js) against the native
# program, in whole runs on the same inputs: the sample with its list, library and texture, the
# golden cases, the shared corpus of real scenes (when it is there), the usual failures, and
# random scenes (tools/compare_programs.py). The console's bytes, the notes, the exit status and
# every file left must be the same.
#
# Usage: web_wasm_runs.sh NATIVE_KORVEXA WASM_KORVEXA SOURCE_DIR [CORPUS_DIR]
# Exits 77 (skipped) when node or the WebAssembly build is missing.
set -u
native=$(realpath "$1")
wasm=$(realpath -m "$2")
source=$(realpath "$3")
corpus=${4:-}
if ! command -v node >/dev/null || [ ! -x "$2" ]; then
    echo "web_wasm_runs: no node or no WebAssembly build at $2: skipped"
    exit 77
fi
. "$(dirname "$0")/lib.sh"
suite web_wasm_runs
cases=0

# The files of a folder with their bytes' checksums, and the run's console, notes and status.
outcome() {
    (cd "$1" && find . -type f ! -name '.console' ! -name '.notes' ! -name '.status' \
        -exec md5sum {} + | sort)
    md5sum <"$1/.console"
    md5sum <"$1/.notes"
    cat "$1/.status"
}

# compare NAME WORD PREPARE [HOME]: makes a folder for each program with PREPARE (a function given
# the folder), runs each program there on WORD (with KORVEXA set to the folder when HOME is
# given), and compares.
compare() {
    case_name=$1
    cases=$((cases + 1))
    local word=$2 prepare=$3 home=${4:-}
    local program
    for program in native wasm; do
        rm -rf "${work:?}/$program"
        mkdir "$work/$program"
        "$prepare" "$work/$program"
        (cd "$work/$program" && KORVEXA=${home:+$work/$program} "${!program}" $word </dev/null \
            >.console 2>.notes
            echo $? >.status)
    done
    if [ "$(outcome "$work/native")" != "$(outcome "$work/wasm")" ]; then
        fail "differs from the native program's run"
        diff <(outcome "$work/native") <(outcome "$work/wasm") >&2
        diff "$work/native/.notes" "$work/wasm/.notes" >&2
    fi
}

sample_lower_case() { sample "$1"; mv "$1/SHIP.ASC" "$1/ship.asc"; mv "$1/SHIP.LST" "$1/Ship.Lst"; }

compare sample ship sample home
compare sample_without_library ship sample
compare sample_named_with_extension SHIP.ASC sample home
compare sample_in_lower_case ship sample_lower_case home
compare sample_with_lf_line_ends ship sample_lf_line_ends home
compare leftover_work_file ship sample_with_leftover home
compare read_only_world ship sample_read_only_world home
compare world_is_a_folder ship sample_world_is_a_folder home
compare missing_source ship nothing
compare no_word "" nothing
compare help --help nothing
compare version --version nothing

golden_case() {
    cp "$source/tests/fixtures/golden/$scene.asc" "$source/tests/fixtures/golden/MATERIAL.DEF" "$1/"
    [ -f "$source/tests/fixtures/golden/$scene.lst" ] && cp "$source/tests/fixtures/golden/$scene.lst" "$1/"
    return 0
}
for path in "$source"/tests/fixtures/golden/*.asc; do
    scene=$(basename "$path" .asc)
    compare "golden_$scene" "$scene" golden_case home
done

corpus_case() { cp "$corpus/$scene.ASC" "$1/"; }
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    for path in "$corpus"/*.ASC; do
        scene=$(basename "$path" .ASC)
        compare "corpus_$scene" "$scene" corpus_case
    done
else
    echo "web_wasm_runs: no corpus of real scenes at '$corpus': its cases skipped"
fi

case_name=random_scenes
cases=$((cases + 1))
python3 "$source/tools/compare_programs.py" "$native" "$wasm" 40 28 || fail "a random scene differs"

report "$cases cases"
