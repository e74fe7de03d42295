#!/bin/bash
# Whole runs of the built korvexa whose console is a pipe that nobody reads: a FIFO that this
# script holds open and never reads, so that the run, with 3,000 objects' status lines to write,
# stands still in a console write once the pipe is full. SIGINT or SIGTERM must stop it all the
# same, at once: the exit status 128 + the signal, neither the new world's own name nor the work
# file left, the earlier world exactly as it was, and "korvexa: interrupted" on standard error
# when that is read. Standard error goes to a file, or into the same unread pipe.
#
# Each wait is bounded: a run that does not stop within 5 seconds fails the case and is killed.
# The time each run took to stop is printed.
#
# Usage: unread_console_runs.sh PATH_TO_KORVEXA
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
suite unread_console
at_exit 'kill -KILL $(jobs -p) 2>/dev/null'

# 3,000 meshes of three points and two faces: about 150 KB of status lines, more than a pipe
# holds.
{
    header
    awk 'BEGIN {
        for (o = 1; o <= 3000; o++) {
            printf "Named object: \"Part%d\"\r\nTri-mesh, Vertices: 3     Faces: 2\r\n", o
            printf "Vertex list:\r\n"
            for (i = 0; i < 3; i++) printf "Vertex %d:  X:%d.5     Y:%d.25     Z:1.0\r\n", i, i, o
            printf "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
            printf "Face 1:    A:0 B:2 C:1 AB:1 BC:1 CA:1\r\n\r\n"
        }
    }'
} >"$work/SHIP.ASC"
earlier=$work/EARLIER.WRL
printf 'an earlier run'"'"'s world\r\n' >"$earlier"

# The run's state letter in $state; fails when the run is gone.
read_state() { read -r _ _ state _ 2>/dev/null <"/proc/$1/stat"; }

# Waits up to 20 seconds for the run $1 to stand still: asleep, with its new world not growing,
# for 20 looks in a row 20 ms apart. Unblocked, the whole run takes a few milliseconds.
stands_still() {
    local deadline=$((EPOCHSECONDS + 20)) still=0 last=-1 now state
    while [ $still -lt 20 ]; do
        read_state "$1" && [ "$state" != Z ] || return 1
        [ "$EPOCHSECONDS" -le $deadline ] || return 1
        now=$(size "$dir/$nw")
        if [ "$state" = S ] && [ "$now" = "$last" ]; then
            still=$((still + 1))
        else
            still=0
        fi
        last=$now
        sleep 0.02
    done
}

# Waits up to 5 seconds for the run $1 to end: its exit status in $status, the seconds it took
# from $2 in $took. One that does not end is killed and counts as a failure.
ends_within_5s() {
    local deadline
    deadline=$(after 5)
    while read_state "$1" && [ "$state" != Z ]; do
        if past "$deadline"; then
            fail "the run does not stop within 5 seconds"
            kill -KILL "$1"
            break
        fi
        sleep 0.005
    done
    took=$(elapsed "$2" "$(now)")
    wait "$1" 2>/dev/null
    status=$?
}

nw='SHIP.WRL.$$$'
n=0
# errors | signal: standard error to a file, or into the console's unread pipe.
for entry in "file|INT" "file|TERM" "pipe|INT" "pipe|TERM"; do
    IFS='|' read -r errors signal <<<"$entry"
    case_name="SIG${signal}_with_standard_error_to_a_$errors"
    n=$((n + 1))
    dir=$work/case-$n
    mkdir "$dir"
    ln "$work/SHIP.ASC" "$dir/SHIP.ASC"
    cp "$earlier" "$dir/SHIP.WRL"
    mkfifo "$work/pipe-$n"
    exec 3<>"$work/pipe-$n" # held open, never read
    err=$dir.err
    [ $errors = pipe ] && err=$work/pipe-$n
    (cd "$dir" && exec env --default-signal=INT,TERM "$korvexa" ship) \
        </dev/null >"$work/pipe-$n" 2>"$err" &
    pid=$!
    if ! stands_still $pid; then
        fail "the run does not stand still on its console"
        kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null
        exec 3<&-
        continue
    fi
    sent=$(now)
    kill -$signal $pid
    ends_within_5s $pid "$sent"
    exec 3<&-
    echo "$suite_name: $case_name: stopped in $took s"
    expected=$((128 + $(kill -l $signal)))
    [ "$status" = $expected ] || fail "exit status $status, expected $expected"
    [ "$(entries "$dir")" = "SHIP.ASC SHIP.WRL " ] || fail "entries '$(entries "$dir")'"
    cmp -s "$dir/SHIP.WRL" "$earlier" || fail "the earlier world changed"
    if [ $errors = file ]; then
        [ "$(cat "$dir.err")" = "korvexa: interrupted" ] ||
            fail "standard error: $(cat "$dir.err")"
    fi
done

report "$n runs"
