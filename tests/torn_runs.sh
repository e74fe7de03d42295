#!/bin/bash
# Whatever stops a run, and whoever else writes the world, the world's name holds no world (there
# was none), the last world or a whole new one: phase 1's or the compacted one, byte for byte.
#
#   kills      runs killed (SIGKILL) at random moments of both phases, each followed by a look
#              at the world's name and a run that must succeed on what the killed run left
#   together   twenty runs of one world at once that cannot take turns
#   sticky     as root: in a sticky folder, the user nobody plants links at the world's names
#              while root's runs convert
#
# Usage: torn_runs.sh PATH_TO_KORVEXA kills|together|sticky [TRIALS]
# TORN_REFERENCE may name another program to make the worlds compared with (to try an older one).
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
mode=$2
trials=${3:-300}
suite "torn_runs_$mode"
export KORVEXA_NOSPLASH=1
n=0

# A scene of about 15 MB whose first block outgrows what phase 1 holds before its material is
# known, so that it goes on in the work file, and its library.
scene=$work/SHIP.ASC
{
    header
    mesh Hull 150000 "Red plastic" 1
    mesh Mast 100000 "" 2
    mesh Sail 30 "Red plastic" 3
} >"$scene"
printf 'MaterialName Red plastic\r\nambientColor 0.2 0 0\r\ndiffuseColor 0.8 0 0\r\n%s\r\n%s\r\n%s\r\n%s\r\n' \
    'specularColor 1 1 1' 'emissiveColor 0 0 0' 'shininess 0.5' 'transparency 0' >"$work/MATERIAL.DEF"
earlier=$work/earlier.wrl
printf '#VRML V1.0 ascii\r\n# the last world\r\n' >"$earlier"

# A folder $dir with the scene; runs there read the library from $work.
new_dir() {
    n=$((n + 1))
    dir=$work/case-$n
    mkdir "$dir"
    ln "$scene" "$dir/SHIP.ASC"
}

# Runs korvexa ship (or the program $1) in $dir in the background, its id in $pid, its output
# in $dir.out.
start() {
    (cd "$dir" && KORVEXA="$work/" exec "${1:-$korvexa}" ship) </dev/null >"$dir.out" 2>"$dir.err" &
    pid=$!
}

# What the file $1 is: none, earlier, phase1, final or torn.
kind_of() {
    if [ ! -e "$1" ]; then
        echo none
    elif cmp -s "$1" "$earlier"; then
        echo earlier
    elif cmp -s "$1" "$phase1"; then
        echo phase1
    elif cmp -s "$1" "$final"; then
        echo final
    else
        echo torn
    fi
}

# The worlds of a clean run: phase 1's, taken while phase 2 has the work file as one more name
# of it (the run held still meanwhile), and the compacted one.
phase1=$work/phase1.wrl
final=$work/final.wrl
linked() { [ "$dir/TEMP.\$\$\$" -ef "$dir/SHIP.WRL" ] || ! alive $pid; }
for attempt in 1 2 3; do
    new_dir
    start "${TORN_REFERENCE:-$korvexa}"
    poll_until 60 linked || fail "the clean run does not reach phase 2 within 60 seconds"
    kill -STOP $pid
    cp "$dir/SHIP.WRL" "$phase1"
    kill -CONT $pid
    finish $pid 120
    [ "$status" = 0 ] || fail "the clean run ended with $status: $(cat "$dir.err")"
    mv "$dir/SHIP.WRL" "$final"
    rm -rf "$dir"
    cmp -s "$phase1" "$final" || break
done
[ "$(tail -c 25 "$phase1")" = $'} #The End of The WoRLd\r' ] && ! cmp -s "$phase1" "$final" ||
    { fail "no phase 1 world to compare"; report "0 runs"; }

case $mode in
kills)
    # The clean run's time, in milliseconds: the kills fall anywhere in it.
    new_dir
    begun=$(now)
    start
    finish $pid 120
    rm -f "$dir/SHIP.WRL"
    begun=$(now)
    start
    finish $pid 120
    span=$(awk -v a="$begun" -v b="$(now)" 'BEGIN { printf "%d", (b - a) * 1000 }')
    rm -rf "$dir"
    declare -A left=() afterwards=()
    for trial in $(seq 1 "$trials"); do
        case_name="kill_$trial"
        new_dir
        had=none
        if [ $((trial % 2)) = 0 ]; then
            cp "$earlier" "$dir/SHIP.WRL"
            had=earlier
        fi
        start
        sleep "$(awk -v s="$span" -v r="$RANDOM" 'BEGIN { printf "%.3f", s * r / 32767 / 1000 * 0.6 }')"
        kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null # quiet: the shell reports a job that SIGKILL ended
        finish $pid 20
        world=$(kind_of "$dir/SHIP.WRL")
        extra=""
        [ -e "$dir/TEMP.\$\$\$" ] && extra+=" TEMP.\$\$\$"
        [ -e "$dir/SHIP.WRL.\$\$\$" ] && extra+=" SHIP.WRL.\$\$\$"
        key="$world${extra:+ +$extra}"
        left[$key]=$((${left[$key]:-0} + 1))
        case $world in
        torn) fail "the world's name holds a torn world" ;;
        none | earlier) [ $world = $had ] || fail "the world is $world, the run began with $had" ;;
        esac
        # The next run must succeed on whatever the killed one left.
        start
        finish $pid 120
        [ "$status" = 0 ] || fail "the next run ended with $status: $(cat "$dir.err")"
        err=$(cat "$dir.err")
        [ -z "$err" ] || [ "$err" = 'korvexa: TEMP.$$$, left by a run that was stopped, is erased' ] ||
            fail "the next run's standard error: $err"
        next=$(kind_of "$dir/SHIP.WRL")
        [ "$(entries "$dir")" = "SHIP.ASC SHIP.WRL " ] || next+=" + $(entries "$dir")"
        afterwards[$next]=$((${afterwards[$next]:-0} + 1))
        [ "$next" = final ] || fail "the next run left: $next"
        rm -rf "$dir" "$dir.out" "$dir.err"
    done
    for key in "${!left[@]}"; do echo "$suite_name: killed: ${left[$key]} left $key"; done | sort
    for key in "${!afterwards[@]}"; do
        echo "$suite_name: the next run: ${afterwards[$key]} left $key"
    done | sort
    report "$trials kills within $span ms"
    ;;
together)
    # The folder cannot be read and there is no runtime folder: no run can take a turn. Root
    # reads any folder: its runs go as the user nobody.
    as_user=""
    if [ "$(id -u)" = 0 ]; then
        as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
        $as_user true 2>/dev/null || { echo "$suite_name: skipped: setpriv cannot run as nobody"; exit 77; }
        chmod 755 "$work"
        chmod 644 "$scene" "$work/MATERIAL.DEF"
    fi
    rounds=$((trials / 20))
    [ "$rounds" -ge 1 ] || rounds=1
    succeeded=0
    for round in $(seq 1 "$rounds"); do
        case_name="round_$round"
        new_dir
        cp "$earlier" "$dir/SHIP.WRL"
        [ -z "$as_user" ] || chown -R nobody:nogroup "$dir"
        chmod 311 "$dir"
        pids=()
        for i in $(seq 1 20); do
            (cd "$dir" && KORVEXA="$work/" XDG_RUNTIME_DIR=/nonexistent TMPDIR=/nonexistent \
                exec $as_user "$korvexa" ship) </dev/null >"$dir.out.$i" 2>"$dir.err.$i" &
            pids+=($!)
        done
        # While they run, every look at the world finds a whole one.
        looks=0
        deadline=$(after 120)
        any_alive() {
            local p
            for p in "${pids[@]}"; do alive $p && return 0; done
            return 1
        }
        while any_alive; do
            past "$deadline" && break
            cp "$dir/SHIP.WRL" "$dir.look" 2>/dev/null || continue
            looks=$((looks + 1))
            [ "$(kind_of "$dir.look")" = torn ] && { fail "a look found a torn world"; break; }
        done
        ok=0
        for i in $(seq 1 20); do
            finish ${pids[i - 1]} 120
            [ "$status" = 0 ] && ok=$((ok + 1))
        done
        chmod 755 "$dir"
        world=$(kind_of "$dir/SHIP.WRL")
        [ $ok -gt 0 ] && [ "$world" != final ] && fail "$ok runs succeeded and the world is $world"
        case $world in earlier | phase1 | final) ;; *) fail "the world is $world" ;; esac
        succeeded=$((succeeded + ok))
        grep -qx 'korvexa: warning: runs in this folder cannot take turns here' "$dir.err.1" ||
            fail "the runs took turns: $(cat "$dir.err.1")"
        echo "$suite_name: round $round: $ok of 20 runs succeeded, $looks looks, the world $world"
        rm -rf "$dir" "$dir".*
    done
    report "$rounds rounds of 20 runs, $succeeded succeeded"
    ;;
sticky)
    [ "$(id -u)" = 0 ] || { echo "$suite_name: skipped: needs root"; exit 77; }
    nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    $nobody true 2>/dev/null || { echo "$suite_name: skipped: setpriv cannot run as nobody"; exit 77; }
    chmod 755 "$work"
    new_dir
    chmod 1777 "$dir"
    cp "$earlier" "$dir/SHIP.WRL"
    printf 'the victim\047s other file\r\n' >"$work/other"
    chmod 644 "$work/other"
    # nobody plants a link at the world's name whenever it is free.
    $nobody bash -c 'while :; do ln -s "$1" "$2/SHIP.WRL" 2>/dev/null; done' _ "$work/other" "$dir" &
    planter=$!
    at_exit "kill $planter 2>/dev/null"
    for run in $(seq 1 "$trials"); do
        case_name="run_$run"
        start
        finish $pid 120
        [ "$status" = 0 ] || fail "the run ended with $status: $(cat "$dir.err")"
        [ -L "$dir/SHIP.WRL" ] && { fail "the world's name was taken"; break; }
        [ "$(stat -c %U "$dir/SHIP.WRL")" = root ] || fail "the world is not root's"
        [ "$(kind_of "$dir/SHIP.WRL")" = final ] || fail "the world is $(kind_of "$dir/SHIP.WRL")"
        [ -e "$dir/TEMP.\$\$\$" ] && fail "the work file is left"
    done
    kill $planter
    wait $planter 2>/dev/null
    [ "$(cat "$work/other")" = $'the victim\047s other file\r' ] || fail "the other file changed"
    report "$trials runs beside a planter of links"
    ;;
*)
    echo "usage: torn_runs.sh KORVEXA kills|together|sticky [TRIALS]" >&2
    exit 2
    ;;
esac
