#!/bin/bash
# The break key in whole runs of korvexa in a real terminal (tmux, a shell in a 100 x 30 pane).
# Ctrl-C during phase 1 must not end the run: it completes, exits with 0, gives its usual verdict
# and the same world as a run without a terminal, and leaves the terminal as it found it (the
# same stty settings, the cursor visible, the main screen, nothing of a key left for the shell).
#
# A scene of some 35 MB, generated here, keeps phase 1 busy. To be certain that a Ctrl-C meets
# phase 1, one case first holds the console with Ctrl-S (XOFF): the run then stops at its next
# status line, in phase 1, until Ctrl-C and Ctrl-Q let it go on. The other case presses Ctrl-C
# over and over while phase 1 runs.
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

# 300 meshes of 1000 points and 1000 triangles each.
mkdir "$work/run" "$work/reference"
awk -v objects=300 -v points=1000 'BEGIN {
    printf "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
    for (o = 1; o <= objects; o++) {
        printf "Named object: \"Part%d\"\r\n", o
        printf "Tri-mesh, Vertices: %d     Faces: %d\r\nVertex list:\r\n", points, points
        for (i = 0; i < points; i++)
            printf "Vertex %d:  X:%d.125     Y:%d.25     Z:%d.5\r\n", i, i, o, i + o
        printf "Face list:\r\n"
        for (i = 0; i < points; i++)
            printf "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1\r\nSmoothing:  1\r\n", i, i,
                (i + 1) % points, (i + 2) % points
        printf "\r\n"
    }
}' >"$work/run/SHIP.ASC" || exit 1
ln "$work/run/SHIP.ASC" "$work/reference/SHIP.ASC"
(cd "$work/reference" && "$korvexa" ship </dev/null >console) || exit 1
grep -q "Converting succeed." "$work/reference/console" || { echo "the reference run failed"; exit 1; }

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

# Holds the console (Ctrl-S) until the run stands still in phase 1, then Ctrl-C and Ctrl-Q.
break_while_held() {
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
    in_phase_1 || fail "phase 1 ended while the console was held"
    t send-keys -t run C-q
    echo "$case: Ctrl-C with the run held in phase 1 after $((last / 1024)) KiB of the world"
}

# Ctrl-C every tenth of a second while phase 1 runs; it counts where phase 1 was still on after
# the key went out.
break_repeatedly() {
    local landed=0 sent=0
    while in_phase_1 && [ $sent -lt 100 ]; do
        t send-keys -t run C-c
        sent=$((sent + 1))
        in_phase_1 && landed=$((landed + 1))
        sleep 0.1
    done
    [ $landed -gt 0 ] || fail "no Ctrl-C met phase 1 ($sent sent)"
    echo "$case: $landed of $sent Ctrl-C met phase 1"
}

case=start
wait_for "\$" 10 || { fail "no shell prompt"; exit 1; }
t send-keys -t run "stty -g >../stty.before; echo ready" Enter
wait_for "ready" 10 || { fail "the shell does not answer"; exit 1; }

# case | key that ends the title picture | how Ctrl-C meets phase 1
cases=(
    "ctrl_c_in_phase_1_with_the_console_held|x|break_while_held"
    "ctrl_c_ends_the_picture_and_repeats_in_phase_1|C-c|break_repeatedly"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r case key breaking <<<"$entry"
    n=$((n + 1))
    rm -f "$world"
    t send-keys -t run "$korvexa ship; echo exit-code-\$?" Enter
    if ! wait_for "▀" 10 F; then
        fail "no picture"
        continue
    fi
    pid=$(pgrep -P "$(t display -p -t run '#{pane_pid}')" -x korvexa)
    [ -n "$pid" ] || fail "no korvexa process under the shell"
    t send-keys -t run "$key"
    if ! wait_for "PHASE 1 ON PROGRESS" 20; then
        fail "phase 1 did not start"
        continue
    fi
    $breaking
    deadline=$(after 120)
    while kill -0 "$pid" 2>/dev/null && ! past "$deadline"; do sleep 0.05; done
    # The shell leaves out the echo after a command that a signal ended. A Ctrl-C sent at the
    # very end of phase 1 may reach the terminal only once the run has given it back: its echo
    # then stands before the shell's line.
    if wait_for "(\^C)*exit-code-[0-9]+" 5 xE; then
        code=$(screen | grep -xE "(\^C)*exit-code-[0-9]+" | tail -n 1 | sed 's/^\(\^C\)*//')
        [ "$code" = exit-code-0 ] || fail "the run ended with ${code#exit-code-}, not 0"
    else
        fail "the run did not end, or a signal ended it"
    fi
    screen | grep -qx "Converting succeed." || fail "no verdict 'Converting succeed.'"
    [ -e "$work_file" ] && fail "the work file is left"
    cmp -s "$world" "$work/reference/SHIP.WRL" || fail "the world differs from the reference"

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
done

[ "$failures" = 0 ] || exit 1
echo "all break key cases passed"
