#!/bin/bash
# Whole runs of the built korvexa that an attacker sharing the folder, or a careless caller,
# sets up: symbolic and hard links under the world's name, made and run as an unprivileged user
# (root runs them as the user nobody), and standard input, output and error closed. No file outside the run's own
# may change or appear; the inputs keep their bytes.
#
# Usage: guard_runs.sh PATH_TO_KORVEXA
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
suite guard_runs
top=$work
chmod 755 "$top"
work=$top/tree    # the user's: every file the runs may touch
results=$top/runs # the runs' console, standard error and exit status
mkdir "$results"

as_user=""
if [ "$(id -u)" = 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    if ! $as_user true 2>/dev/null; then
        echo "guard_runs: skipped: setpriv cannot run as nobody"
        exit 77
    fi
fi
# Runs a command as the unprivileged user.
user() { $as_user "$@"; }
mkdir "$work"
[ -z "$as_user" ] || chown nobody:nogroup "$work"

sample=$(dirname "$(realpath "$0")")/../examples
user mkdir "$work/outside"
printf 'not yours\r\n' | user tee "$work/outside/VICTIM.TXT" >/dev/null ||
    { echo "guard_runs: cannot set up the user's tree" >&2; exit 1; }

# A fresh folder of the user's with the sample scene and its list; $out names its results.
n=0
new_case() {
    n=$((n + 1))
    dir="$work/case-$n"
    out="$results/case-$n"
    user mkdir "$dir"
    user cp "$sample/SHIP.ASC" "$sample/SHIP.LST" "$dir/"
}

# Every entry of the user's tree, with its link target and its bytes' checksum.
snapshot() {
    (cd "$work" && find . -printf '%p %y %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# Runs korvexa ship as the user in the folder.
run() {
    (cd "$dir" && exec $as_user "$korvexa" ship) </dev/null >"$out.console" 2>"$out.err"
    echo $? >"$out.status"
}

for target in "$work/outside/VICTIM.TXT" "$work/outside/NEW.TXT" SHIP.ASC SHIP.LST; do
    for spelling in SHIP.WRL ship.wrl; do
        case_name="world_$spelling-links_to_$(basename "$target")"
        new_case
        user ln -s "$target" "$dir/$spelling"
        before=$(snapshot)
        run
        [ "$(cat "$out.status")" = 1 ] || fail "exit status $(cat "$out.status"), expected 1"
        grep -q $'^Disk access error on phase 1.\r$' "$out.console" || fail "no phase 1 message"
        [ "$(cat "$out.err")" = "korvexa: cannot create $spelling: it is a symbolic link" ] ||
            fail "standard error: $(cat "$out.err")"
        [ "$(snapshot)" = "$before" ] || fail "files changed: $(diff <(echo "$before") <(snapshot))"
    done
done

# A world that is one more name of an input (a hard link the user made): nothing is written.
for input in SHIP.ASC SHIP.LST; do
    case_name="world_is_a_hard_link_of_$input"
    new_case
    user ln "$dir/$input" "$dir/SHIP.WRL"
    before=$(snapshot)
    run
    [ "$(cat "$out.status")" = 1 ] || fail "exit status $(cat "$out.status"), expected 1"
    [ "$(cat "$out.err")" = "korvexa: cannot create SHIP.WRL: it is the same file as $input" ] ||
        fail "standard error: $(cat "$out.err")"
    [ "$(snapshot)" = "$before" ] || fail "files changed: $(diff <(echo "$before") <(snapshot))"
done

# With standard input, output and error closed, the world cannot take the console's place: it is
# the world of a run with all three open, and nothing else is in the folder.
case_name="standard_descriptors_closed"
new_case
(cd "$dir" && exec $as_user "$korvexa" ship) </dev/null >/dev/null 2>&1
cp "$dir/SHIP.WRL" "$results/reference.wrl"
rm "$dir/SHIP.WRL"
(cd "$dir" && exec $as_user "$korvexa" ship <&- >&- 2>&-)
status=$?
[ $status = 0 ] || fail "exit status $status, expected 0"
cmp -s "$dir/SHIP.WRL" "$results/reference.wrl" || fail "the world differs from a run with them open"
[ "$(ls "$dir" | tr '\n' ' ')" = "SHIP.ASC SHIP.LST SHIP.WRL " ] || fail "entries: $(ls "$dir")"

report "$n runs"
