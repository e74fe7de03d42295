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

# A hard link made under the world's name at any moment, by a racing loop of the user's, never
# lets a run write onto the scene: a few hundred runs, and the scene keeps its bytes.
case_name="hard_link_racer_under_the_world"
new_case
scene_sum=$(md5sum <"$dir/SHIP.ASC")
(cd "$dir" && exec $as_user bash -c 'while :; do rm -f SHIP.WRL; ln SHIP.ASC SHIP.WRL 2>/dev/null; done') &
racer=$!
for i in $(seq 1 300); do
    (cd "$dir" && exec $as_user "$korvexa" ship) </dev/null >/dev/null 2>&1
    [ "$(md5sum <"$dir/SHIP.ASC")" = "$scene_sum" ] || { fail "run $i wrote onto the scene"; break; }
done
kill $racer
wait $racer 2>/dev/null
n=$((n + 299))

# A folder that may be written but not read (mode 0311) still gives turns. Its turn is a lock
# file in the runtime folder, named after the folder's device and inode: the test holds that
# lock, starts ten runs of different scenes in the folder, sees every one say that it waits, and
# lets go. Each then makes its lone run's world in turn, and no lock file stays.
case_name="ten_runs_in_a_folder_written_but_not_read"
new_case
lone=$dir
mkdir -m 700 "$top/runtime"
[ -z "$as_user" ] || chown nobody:nogroup "$top/runtime"
user mkdir "$lone/shut"
for i in $(seq 1 10); do
    { header; mesh Hull$i $((i * 8000 + 20000)) "" $i; mesh Rest$i 10 "" $i; } |
        user tee "$lone/S$i.ASC" >/dev/null
    (cd "$lone" && exec $as_user "$korvexa" s$i) </dev/null >/dev/null 2>&1 ||
        fail "the lone run of S$i failed"
    user ln "$lone/S$i.ASC" "$lone/shut/S$i.ASC"
done
user chmod 311 "$lone/shut"
lock=$top/runtime/$(stat -c '%d %i' "$lone/shut" | awk '{ printf "folder-%x-%x", $1, $2 }')
user touch "$lock"
exec {held}<"$lock"
flock -n $held || fail "cannot hold the folder's turn"
pids=()
for i in $(seq 1 10); do
    (cd "$lone/shut" && XDG_RUNTIME_DIR="$top/runtime" exec $as_user "$korvexa" s$i) \
        </dev/null >"$out.$i.console" 2>"$out.$i.err" {held}<&- &
    pids+=($!)
done
# Every run says that it waits.
all_wait() {
    local i
    for i in $(seq 1 10); do
        [ "$(cat "$out.$i.err")" = "$waiting_line" ] || return 1
    done
}
deadline=$(after 30)
until all_wait; do
    past "$deadline" && { fail "not every run waits for the held turn within 30 s"; break; }
    sleep 0.05
done
for i in $(seq 1 10); do
    [ -e "$lone/shut/S$i.WRL" ] || [ -e "$lone/shut/S$i.WRL.\$\$\$" ] &&
        fail "S$i made its world while the turn was held"
done
exec {held}<&-
for i in $(seq 1 10); do
    finish ${pids[i - 1]} 60
    [ $status = 0 ] || fail "S$i ended with $status: $(cat "$out.$i.err")"
    cmp -s "$lone/shut/S$i.WRL" "$lone/S$i.WRL" || fail "S$i's world differs from its lone run's"
    [ "$(cat "$out.$i.err")" = "$waiting_line" ] || fail "S$i's standard error: $(cat "$out.$i.err")"
done
[ -e "$lone/shut/TEMP.\$\$\$" ] && fail "the work file is left"
[ -z "$(ls -A "$top/runtime")" ] || fail "lock files left: $(ls -A "$top/runtime" | head -3)"
n=$((n + 19))

# Where no lock can be had at all (the folder cannot be read, and there is no runtime folder to
# take its turn in), the run goes on without its turn and says so once.
case_name="no_turn_to_be_had"
(cd "$lone/shut" && XDG_RUNTIME_DIR=/nonexistent TMPDIR=/nonexistent exec $as_user "$korvexa" s1) \
    </dev/null >"$out.alone.console" 2>"$out.alone.err"
status=$?
[ $status = 0 ] || fail "exit status $status, expected 0"
[ "$(cat "$out.alone.err")" = "korvexa: warning: runs in this folder cannot take turns here" ] ||
    fail "standard error: $(cat "$out.alone.err")"
cmp -s "$lone/shut/S1.WRL" "$lone/S1.WRL" || fail "the world differs from the lone run's"
user chmod 755 "$lone/shut"
n=$((n + 1))

report "$n runs"
