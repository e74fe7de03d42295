#!/bin/bash
# The break key in whole runs of korvexa in a real terminal (tmux, a shell in a 100 x 30 pane).
# Ctrl-C during phase 1 stops the run: it exits with 130, shows the verdict "Converting failed !"
# and "korvexa: interrupted", leaves the world as written so far and no work file, and gives the
# terminal back as it found it (the same stty settings, the cursor visible, the main screen,
# nothing of a key left for the shell). A later run in the folder then makes the usual world.
#
# The title picture is ended with an ordinary key: Ctrl-C there ends the program before any file
# is touched (tests/splash_tmux.sh). A scene of some 125 MB in 120 objects, generated here, keeps
# phase 1 busy. To be certain that Ctrl-C meets phase 1, one case first holds the console with
# Ctrl-S (XOFF): the run then stops at its next status line, in phase 1, until Ctrl-C and Ctrl-Q.
# The other presses Ctrl-C as soon as the world appears.
#
# Usage: break_key_tmux.sh KORVEXA. Exits 77 (skipped) when tmux is not installed.
set -u
korvexa=$(realpath "$1")
if ! command -v tmux >/dev/null; then
    echo "tmux is not installed: skipped"
    exit 77
fi

work=$(mktemp -d /tmp/korvexa-break-XXXXXX)
socket=korvexa-break-$$
t() { LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null "$@"; }
trap 't kill-server 2>/dev/null; rm -rf "$work"' EXIT

# 120 meshes of 20000 points and two triangles each.
mkdir "$work/run" "$work/reference"
awk -v objects=120 -v points=20000 'BEGIN {
    printf "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
    for (o = 1; o <= objects; o++) {
        printf "Named object: \"Part%d\"\r\n", o
        printf "Tri-mesh, Vertices: %d     Faces: 2\r\nVertex list:\r\n", points
        for (i = 0; i < points; i++)
            printf "Vertex %d:  X:%d.125     Y:%d.25     Z:%d.5\r\n", i, i, o, i + o
        printf "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
        printf "Face 1:    A:0 B:2 C:1 AB:1 BC:1 CA:1\r\n\r\n"
    }
}' >"$work/run/SHIP.ASC" || exit 1
ln "$work/run/SHIP.ASC" "$work/reference/SHIP.ASC"
# Phase 1's world (phase 2 stops at once on a leftover work file), then the whole run's.
echo leftover >"$work/reference/TEMP.\$\$\$"
(cd "$work/reference" && "$korvexa" ship </dev/null >console 2>&1)
mv "$work/reference/SHIP.WRL" "$work/phase1.wrl"
rm "$work/reference/TEMP.\$\$\$"
(cd "$work/reference" && "$korvexa" ship </dev/null >console) || exit 1
grep -q "Converting succeed." "$work/reference/console" ||
    { echo "the reference run failed"; exit 1; }

t new-session -d -s run -x 100 -y 30 -c "$work/run" "PS1='\$ ' ENV= exec sh" </dev/null || exit 1

failures=0
fail() {
    echo "FAIL $case: $*"
    t capture-pane -p -t run | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/^/    | /'
    failures=$((failures + 1))
}
screen() { t capture-pane -p -t run; }
now() { echo "$EPOCHREALTIME"; }
after() { awk -v n="$(now)" -v s="$1" 'BEGIN { printf "%.3f", n + s }'; }
past() { awk -v n="$(now)" -v d="$1" 'BEGIN { exit !(n > d) }'; }

# Waits up to $2 seconds for a screen row that is exactly $1 (or matches it with the grep
# options $3 in place of -xF).
wait_for() {
    local deadline
    deadline=$(after "$2")
    until screen | grep -q${3:-xF} -- "$1"; do
        past "$deadline" && return 1
        sleep 0.05
    done
}

world="$work/run/SHIP.WRL"
work_file="$work/run/TEMP.\$\$\$"
end_marker=$'} #The End of The WoRLd\r\n'
# Phase 1 is on while the run is alive, no work file is there and the world lacks its end.
in_phase_1() {
    kill -0 "$pid" 2>/dev/null && [ ! -e "$work_file" ] &&
        [ "$(tail -c ${#end_marker} "$world" 2>/dev/null)" != "$end_marker" ]
}
size() { stat -c %s "$world" 2>/dev/null || echo 0; }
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
    last=$(size)
    while [ $same -lt 3 ]; do
        sleep 0.1
        in_phase_1 || { fail "phase 1 ended before the console was held"; return; }
        past "$deadline" && { fail "the run does not stop at a held console"; return; }
        if [ "$(size)" = "$last" ]; then same=$((same + 1)); else same=0; last=$(size); fi
    done
    t send-keys -t run C-c
    t send-keys -t run C-q
    echo "$case: Ctrl-C with the run held in phase 1 after $((last / 1024)) KiB of the world"
}

# Ctrl-C at once when phase 1 has made the world.
break_at_once() {
    world_appears || { fail "phase 1 did not start"; return; }
    t send-keys -t run C-c
    echo "$case: Ctrl-C after $(($(size) / 1024)) KiB of the world"
}

case=start
wait_for "\$" 10 || { fail "no shell prompt"; exit 1; }
t send-keys -t run "stty -g >../stty.before; echo ready" Enter
wait_for "ready" 10 || { fail "the shell does not answer"; exit 1; }

# case | how Ctrl-C meets phase 1
cases=(
    "ctrl_c_in_phase_1_with_the_console_held|break_while_held"
    "ctrl_c_as_phase_1_starts|break_at_once"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r case breaking <<<"$entry"
    n=$((n + 1))
    rm -f "$world"
    t send-keys -t run "$korvexa ship; echo exit-code-\$?" Enter
    if ! wait_for "▀" 10 F; then
        fail "no picture"
        continue
    fi
    pid=$(pgrep -P "$(t display -p -t run '#{pane_pid}')" -x korvexa)
    [ -n "$pid" ] || fail "no korvexa process under the shell"
    t send-keys -t run x
    $breaking
    deadline=$(after 60)
    while kill -0 "$pid" 2>/dev/null && ! past "$deadline"; do sleep 0.05; done
    if wait_for "exit-code-[0-9]+" 5 xE; then
        code=$(screen | grep -xE "exit-code-[0-9]+" | tail -n 1)
        [ "$code" = exit-code-130 ] || fail "the run ended with ${code#exit-code-}, not 130"
    else
        fail "the run did not end, or the shell did not go on after it"
    fi
    screen | grep -qx "Converting failed !" || fail "no verdict 'Converting failed !'"
    screen | grep -qx "korvexa: interrupted" || fail "no 'korvexa: interrupted'"
    [ -e "$work_file" ] && fail "the work file is left"
    # The world as phase 1 had written it: a part of phase 1's whole world.
    if [ "$(size)" -gt 0 ] && [ "$(size)" -lt "$(stat -c %s "$work/phase1.wrl")" ]; then
        cmp -s -n "$(size)" "$world" "$work/phase1.wrl" ||
            fail "the world is not the start of phase 1's"
    else
        fail "the world of $(size) bytes is not phase 1's cut short"
    fi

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
    deadline=$(after 10)
    while screen | grep -qx "checked-$n" && ! past "$deadline"; do sleep 0.05; done

    # A later run in the folder, without a terminal, makes the whole world.
    (cd "$work/run" && "$korvexa" ship </dev/null >../console 2>&1)
    status=$?
    [ $status = 0 ] || fail "the later run ended with $status"
    cmp -s "$world" "$work/reference/SHIP.WRL" || fail "the later run's world differs"
    [ "$(ls "$work/run" | tr '\n' ' ')" = "SHIP.ASC SHIP.WRL " ] ||
        fail "entries after the later run: $(ls "$work/run")"
done

[ "$failures" = 0 ] || exit 1
echo "all break key cases passed"
