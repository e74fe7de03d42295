#!/bin/bash
# Whole runs of the built korvexa as a shell calls it: several names in one call, a pattern the
# shell leaves as typed, options of the first word only, and the README's batch recipes over
# scenes whose names differ in case and hold spaces.
#
# Usage: name_runs.sh PATH_TO_KORVEXA EXAMPLES_DIR
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
sample=$(realpath "$2")/SHIP.ASC
suite name_runs
export KORVEXA_NOSPLASH=1
runs=0

# run_in FOLDER WORDS...: runs korvexa in FOLDER; $out (the console without its CRs), $err and
# $status tell how it ended.
run_in() {
    local folder=$1
    shift
    runs=$((runs + 1))
    out=$(cd "$folder" && "$korvexa" "$@" 2>"$work/err" | tr -d '\r'; exit "${PIPESTATUS[0]}")
    status=$?
    err=$(cat "$work/err")
}
expect_status() { [ "$status" = "$1" ] || fail "exit status $status, not $1"; }
# The world holds what a lone run of the sample writes.
expect_world() { cmp -s "$1" "$work/lone.WRL" || fail "$1 is not the lone run's world"; }

mkdir "$work/lone" && cp "$sample" "$work/lone/" && run_in "$work/lone" SHIP
cp "$work/lone/SHIP.WRL" "$work/lone.WRL"

# A tree of scenes in every case, one with a space, as other tools export them.
tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/sub dir" "$work/tree/Lower"
    cp "$sample" "$work/tree/SHIP.ASC"
    cp "$sample" "$work/tree/neship.asc"
    cp "$sample" "$work/tree/sub dir/k logo.asc"
    cp "$sample" "$work/tree/Lower/Boat.Asc"
}
check_tree() {
    expect_world "$work/tree/SHIP.WRL"
    expect_world "$work/tree/NESHIP.WRL"
    expect_world "$work/tree/sub dir/K LOGO.WRL"
    expect_world "$work/tree/Lower/BOAT.WRL"
    [ -z "$(find "$work/tree" -name 'TEMP.$$$')" ] || fail "a work file stayed"
}

case_name=several_names_each_a_run
tree
run_in "$work/tree" ship neship.asc "sub dir/k logo"
expect_status 0
[ "$(grep -c '^Converting succeed.$' <<<"$out")" = 3 ] || fail "not three verdicts"
[ "$(grep -c '^KORVEXA - Version 2.0$' <<<"$out")" = 3 ] || fail "not three banners"
expect_world "$work/tree/NESHIP.WRL"
expect_world "$work/tree/sub dir/K LOGO.WRL"

case_name=the_highest_status
tree
mkdir "$work/tree/SHIP.WRL" # the first run fails, the second finds nothing, the third converts
run_in "$work/tree" ship nosuch neship
expect_status 2
grep -qx 'NOSUCH.ASC is not found !' <<<"$out" || fail "no not-found line"
expect_world "$work/tree/NESHIP.WRL"
[ "$err" = "korvexa: cannot create SHIP.WRL: is a directory
korvexa: cannot open NOSUCH.ASC: no such file or directory" ] || fail "standard error: $err"
run_in "$work/tree" ship neship
expect_status 1

case_name=pattern_left_as_typed
mkdir "$work/empty"
cd "$work/empty" || exit 1
run_in . *.ASC
cd - >/dev/null || exit 1
expect_status 2
[ "$(tail -n 1 <<<"$out")" = "*.ASC is not found !" ] || fail "last line: $(tail -n 1 <<<"$out")"

case_name=options_of_the_first_word_only
for word in -v -V --version; do
    run_in "$work/empty" "$word"
    expect_status 0
    [ "$out" = "korvexa 2.0" ] || fail "$word answers $out"
done
run_in "$work/empty" --help
expect_status 0
grep -qF 'The extension .ASC may be left out; one given is cut.' <<<"$out" ||
    fail "--help does not tell the extension as the usage lines do"
run_in "$work/empty"
expect_status 2
grep -qx 'Do not put .asc extension.' <<<"$out" || fail "no usage lines"
[ -z "$(ls "$work/empty")" ] || fail "a file was made"
tree
run_in "$work/tree" ship -v
expect_status 2
grep -qx -- '-V.ASC is not found !' <<<"$out" || fail "a later -v is no option"
expect_world "$work/tree/SHIP.WRL"

# The README's recipes: every scene, whatever its case or spaces.
case_name=recipe_find_xargs
tree
runs=$((runs + 1))
(cd "$work/tree" && find . -iname '*.asc' -print0 | xargs -0 "$korvexa" >/dev/null 2>&1) ||
    fail "exit status $?"
check_tree

case_name=recipe_in_parallel
tree
runs=$((runs + 1))
(cd "$work/tree" && find . -iname '*.asc' -print0 |
    xargs -0 -P 8 -n 1 sh -c 'cd "${1%/*}" && "$0" "${1##*/}"' "$korvexa" >/dev/null 2>&1) ||
    fail "exit status $?"
check_tree

case_name=recipe_both_patterns
tree
cd "$work/tree" || exit 1
run_in . *.asc *.ASC
cd - >/dev/null || exit 1
expect_status 0
expect_world "$work/tree/SHIP.WRL"
expect_world "$work/tree/NESHIP.WRL"

# The longest name that converts, 247 characters as the run forms it (a directory part
# included): the new world's name, the name followed by .WRL.$$$, just fits within 255. One more
# finds the scene but fails before any world is touched.
for entry in "|247|0" "|248|1" "d/|247|0" "d/|248|1"; do
    IFS='|' read -r folder length expected <<<"$entry"
    case_name="name_of_${length}_characters${folder:+_with_a_directory}"
    rm -rf "$work/long"
    mkdir -p "$work/long/$folder"
    name=$folder$(printf "%$((length - ${#folder}))s" "" | tr ' ' A)
    cp "$sample" "$work/long/$name.ASC"
    printf 'an earlier world\r\n' >"$work/long/$name.WRL"
    run_in "$work/long" "$name"
    expect_status "$expected"
    if [ "$expected" = 0 ]; then
        expect_world "$work/long/$name.WRL"
        [ -z "$err" ] || fail "standard error: $err"
    else
        [ "$err" = "korvexa: cannot create $name.WRL: the name is too long" ] ||
            fail "standard error: $err"
        [ "$(cat "$work/long/$name.WRL")" = $'an earlier world\r' ] || fail "the earlier world changed"
        [ "$(tail -n 1 <<<"$out")" = "Converting failed !" ] || fail "last line: $(tail -n 1 <<<"$out")"
    fi
    [ "$(cd "$work/long" && find . -type f | wc -l)" = 2 ] ||
        fail "files left: $(cd "$work/long" && find . -type f)"
done

report "$runs runs"
