#!/bin/bash
# The break key in whole runs of korvexa in a real terminal (tmux, a shell in a 100 x 30 pane).
# Ctrl-C during phase 1 stops the run: it exits with 130, shows the verdict "Converting failed !"
# and "korvexa: interrupted", leaves the earlier world exactly as it was, neither the new world's
# own name nor the work file, and gives the
# terminal back as it found it (the same stty settings, the cursor visible, the main screen,
# nothing of a key left for the shell). A later run in the folder then makes the usual world.
#
# The title picture is ended with an ordinary key: Ctrl-C there ends the program before any file
# is touched (tests/splash_tmux.sh). A scene of some 125 MB in 120 objects, generated here, keeps
# phase 1 busy. To be certain that Ctrl-C meets phase 1, one case first holds the console with
# Ctrl-S (XOFF): the run then stops at its next status line, in phase 1, until Ctrl-C and Ctrl-Q.
# The other presses Ctrl-C as soon as the new world appears.
#
# Usage: break_key_tmux.sh KORVEXA. Exits 77 (skipped) when tmux is not installed.
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
suite break_key
need_command tmux tmux

# 120 meshes of 20000 points and two triangles each.
mkdir "$work/run" "$work/reference"
{
    header
    for o in $(seq 1 120); do mesh "Part$o" 20000 "" "$o"; done
} >"$work/run/SHIP.ASC" || exit 1
ln "$work/run/SHIP.ASC" "$work/reference/SHIP.ASC"
# The whole run's world.
(cd "$work/reference" && "$korvexa" ship </dev/null >console) || exit 1
grep -q "Converting succeed." "$work/reference/console" ||
    { echo "the reference run failed"; exit 1; }

tmux_shell "$work/run" || exit 1

world="$work/run/SHIP.WRL.\$\$\$" # phase 1's new world, under its own name until complete
earlier="$work/earlier.wrl"
printf 'an earlier world\r\n' >"$earlier"
work_file="$work/run/$wf"
# Phase 1 is on while the run is alive, no work file is there and the world lacks its end.
in_phase_1() {
    kill -0 "$pid" 2>/dev/null && [ ! -e "$work_file" ] &&
        [ "$(tail -c ${#end_marker} "$world" 2>/dev/null)" != "$end_marker" ]
}
# Waits up to 20 seconds for the run to create the world (builtins only: phase 1 is short).
world_appears() {
    local deadline=$((EPOCHSECONDS + 20))
    until [ -e "$world" ]; do
        [ "$EPOCHSECONDS" -gt $deadline ] && return 1
    done
    return 0
}

# Holds the console (Ctrl-S) until the run stands still in phase 1, then Ctrl-C and Ctrl-Q.
break_while_held() {
    world_appears || { fail "phase 1 did not start"; return; }
    t send-keys -t run C-s
    local deadline last same=0
    deadline=$(after 20)
    last=$(size "$world")
    while [ $same -lt 3 ]; do
        sleep 0.1
        in_phase_1 || { fail "phase 1 ended before the console was held"; return; }
        past "$deadline" && { fail "the run does not stop at a held console"; return; }
        if [ "$(size "$world")" = "$last" ]; then
            same=$((same + 1))
        else
            same=0 last=$(size "$world")
        fi
    done
    t send-keys -t run C-c
    t send-keys -t run C-q
    echo "$case_name: Ctrl-C with the run held in phase 1 after $((last / 1024)) KiB of the world"
}

# Ctrl-C at once when phase 1 has made the world.
break_at_once() {
    world_appears || { fail "phase 1 did not start"; return; }
    t send-keys -t run C-c
    echo "$case_name: Ctrl-C after $(($(size "$world") / 1024)) KiB of the world"
}

wait_for "\$" 10 || { fail "no shell prompt"; exit 1; }
t send-keys -t run "stty -g >../stty.before; echo ready" Enter
wait_for "ready" 10 || { fail "the shell does not answer"; exit 1; }

# case | how Ctrl-C meets phase 1
cases=(
    "ctrl_c_in_phase_1_with_the_console_held|break_while_held"
    "ctrl_c_as_phase_1_starts|break_at_once"
)
# Runs korvexa in the terminal, ends the picture with a key, breaks the run with $breaking and
# waits for it to end; fails (1) when it cannot.
run_and_break() {
    cp "$earlier" "$work/run/SHIP.WRL"
    t send-keys -t run "$korvexa ship; echo exit-code-\$?" Enter
    if ! wait_for "▀" 10 F; then
        fail "no picture"
        return 1
    fi
    pid=$(pgrep -P "$(t display -p -t run '#{pane_pid}')" -x korvexa)
    [ -n "$pid" ] || fail "no korvexa process under the shell"
    t send-keys -t run x
    $breaking
    local deadline
    deadline=$(after 60)
    until ! kill -0 "$pid" 2>/dev/null || past "$deadline"; do sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the run does not end within 60 s of Ctrl-C"
        kill -KILL "$pid"
    fi
    if wait_for "exit-code-[0-9]+" 5 xE; then
        code=$(screen | grep -xE "exit-code-[0-9]+" | tail -n 1)
    else
        fail "the run did not end, or the shell did not go on after it"
        return 1
    fi
}

n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name breaking <<<"$entry"
    n=$((n + 1))
    # Ctrl-C goes through the terminal, which a loaded machine may hand on only after phase 1
    # has ended: the run is then made once more.
    for attempt in 1 2 3; do
        run_and_break || continue 2
        screen | grep -qx "PHASE 2 ON PROGRESS" || break
        [ $attempt = 3 ] && { fail "Ctrl-C came after phase 1 in 3 runs"; continue 2; }
        echo "$case_name: Ctrl-C came after phase 1; once more"
        rm -f "$world" "$work_file"
        t send-keys -t run "clear" Enter
        wait_gone "PHASE 2 ON PROGRESS" 10 || { fail "the screen is not cleared within 10 s"; continue 2; }
    done
    [ "$code" = exit-code-130 ] || fail "the run ended with ${code#exit-code-}, not 130"
    screen | grep -qx "Converting failed !" || fail "no verdict 'Converting failed !'"
    screen | grep -qx "korvexa: interrupted" || fail "no 'korvexa: interrupted'"
    [ -e "$work_file" ] && fail "the work file is left"
    [ -e "$world" ] && fail "the new world's own name is left"
    cmp -s "$work/run/SHIP.WRL" "$earlier" || fail "the earlier world changed"

    # The terminal as the shell had it: settings, cursor, main screen, and no key left over.
    check="stty -g >../stty.after; stty -a >../stty.all; echo checked-$n"
    t send-keys -t run "$check" Enter
    wait_for "checked-$n" 10 || { fail "the shell does not answer"; continue; }
    cmp -s "$work/stty.before" "$work/stty.after" ||
        fail "stty settings changed: $(cat "$work/stty.before") -> $(cat "$work/stty.after")"
    for flag in icanon echo isig iexten icrnl ixon opost onlcr; do
        grep -qE "(^| )$flag( |$)" "$work/stty.all" || fail "the terminal lacks $flag"
    done
    [ "$(t display -p -t run '#{cursor_flag} #{alternate_on}')" = "1 0" ] ||
        fail "the cursor is hidden or the alternate screen is on"
    screen | grep -qxF -- "\$ $check" ||
        fail "the command line is not as typed"
    t send-keys -t run "clear" Enter
    wait_gone "checked-$n" 10 || fail "the screen is not cleared within 10 s"

    # A later run in the folder, without a terminal, makes the whole world.
    (cd "$work/run" && "$korvexa" ship </dev/null >../console 2>&1)
    status=$?
    [ $status = 0 ] || fail "the later run ended with $status"
    cmp -s "$work/run/SHIP.WRL" "$work/reference/SHIP.WRL" || fail "the later run's world differs"
    [ "$(ls "$work/run" | tr '\n' ' ')" = "SHIP.ASC SHIP.WRL " ] ||
        fail "entries after the later run: $(ls "$work/run")"
done

report "$n cases"
