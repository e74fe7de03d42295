# Helpers shared by the whole-run shell suites (bash). A suite sources this file, calls
# `suite NAME` first and `report SUMMARY` last:
#
#   . "$(dirname "$0")/lib.sh"
#   suite os_faults               # $work: a fresh folder, removed at exit with all in it
#   case_name=full_disk; fail "the world is lost"
#   report "$n runs"               # prints the summary and exits 1 after any failure
#
# Failures are counted, not fatal: a suite goes on to its other cases and says every one.

# suite NAME: names the suite in its messages and makes $work, which is removed at exit (made
# writable first, since cases take write permission away).
suite() {
    suite_name=$1
    failures=0
    case_name=start
    work=$(mktemp -d "/tmp/korvexa-$1-XXXXXX") || exit 1
    at_exit_commands='chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"'
    trap 'eval "$at_exit_commands"' EXIT
}

# at_exit COMMAND: runs COMMAND (a shell text) at exit, before $work is removed.
at_exit() { at_exit_commands="$1; $at_exit_commands"; }

# fail MESSAGE: counts a failure of the case $case_name; with a terminal running (tmux_shell),
# shows what its screen holds.
fail() {
    echo "$suite_name: $case_name: $*" >&2
    failures=$((failures + 1))
    [ -z "${tmux_socket:-}" ] || show_failure >&2
    return 0
}

# report SUMMARY: the suite's last line; exits 0 when no case failed, else 1.
report() {
    echo "$suite_name: $1, $failures failures"
    [ "$failures" = 0 ] && exit 0
    exit 1
}

# need_command COMMAND PACKAGE: skips the suite (exit 77, which ctest counts as skipped) when
# COMMAND is not installed, naming the Debian package that brings it.
need_command() {
    command -v "$1" >/dev/null && return 0
    echo "$suite_name: skipped: $1 is not installed (Debian package $2)"
    exit 77
}

# --- Scenes -------------------------------------------------------------------------------

# Ends every line of standard input with CR LF, as 3D Studio writes them.
crlf() { sed 's/$/\r/'; }

# The scene's first line: its ambient light, which starts the world.
header() { printf 'Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n'; }

# mesh NAME VERTICES [MATERIAL] [SEED]: one triangle mesh of VERTICES points and two faces, each
# face with the material line when MATERIAL is given; the coordinates depend on SEED.
mesh() {
    awk -v name="$1" -v points="$2" -v material="${3:-}" -v seed="${4:-0}" 'BEGIN {
        printf "Named object: \"%s\"\r\nTri-mesh, Vertices: %d     Faces: 2\r\n", name, points
        printf "Vertex list:\r\n"
        for (i = 0; i < points; i++)
            printf "Vertex %d:  X:%d.5     Y:%d.25     Z:1.0\r\n", i, i % 1000, seed
        printf "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
        if (material != "") printf "Material:\"%s\"\r\n", material
        printf "Face 1:    A:0 B:2 C:1 AB:1 BC:1 CA:1\r\n"
        if (material != "") printf "Material:\"%s\"\r\n", material
        printf "\r\n"
    }'
}

# --- Processes and waits ------------------------------------------------------------------

# The process's state letter in $state (builtins only: it is polled); fails when it is gone.
read_state() { read -r _ _ state _ 2>/dev/null <"/proc/$1/stat"; }
alive() { local state; read_state "$1" && [ "$state" != Z ]; }

# finish PID SECONDS: waits up to SECONDS for the background process PID to end, its exit status
# in $status; one that does not end is killed and counts as a failure.
finish() {
    local deadline=$((EPOCHSECONDS + $2))
    while alive "$1"; do
        if [ "$EPOCHSECONDS" -gt "$deadline" ]; then
            fail "the run (process $1) does not end within $2 seconds"
            kill -KILL "$1"
            break
        fi
        sleep 0.01
    done
    wait "$1" 2>/dev/null
    status=$?
}

# poll_until SECONDS COMMAND...: runs COMMAND until it succeeds, without a pause between tries
# (for tests of builtins only, to catch a short stage); fails once SECONDS have gone by.
poll_until() {
    local deadline=$((EPOCHSECONDS + $1))
    shift
    until "$@"; do
        [ "$EPOCHSECONDS" -le $deadline ] || return 1
    done
}

# --- Files and consoles -------------------------------------------------------------------

wf='TEMP.$$$'
end_marker=$'} #The End of The WoRLd\r\n'
waiting_line="korvexa: waiting for another run in this folder"

# The size of a file in bytes, 0 when it is not there.
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
# ends_with FILE TEXT: the file's last bytes are TEXT.
ends_with() { [ "$(tail -c ${#2} "$1" | od -An -c)" = "$(printf '%s' "$2" | od -An -c)" ]; }
# The entries under a folder, sorted, on one line with a space after each.
entries() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' '); }
# The console as lines: CR LF ends a line, and so does the lone CR after a status line.
console_lines() { sed 's/\r$//' | tr '\r' '\n'; }
last_console_line() { console_lines <"$1" | tail -n 1; }

# --- A real terminal ----------------------------------------------------------------------

# tmux_shell FOLDER: a tmux server of the suite's own with a shell in a 100 x 30 pane named run,
# started in FOLDER; t runs tmux commands on it. The server ends at exit.
tmux_shell() {
    tmux_socket=korvexa-$suite_name-$$
    at_exit 't kill-server 2>/dev/null'
    t new-session -d -s run -x 100 -y 30 -c "$1" "PS1='\$ ' ENV= exec sh" </dev/null
}
t() { LC_ALL=C.UTF-8 tmux -L "$tmux_socket" -f /dev/null "$@"; }
screen() { t capture-pane -p -t run; }
# What a failing case shows: the pane's rows, without the empty ones at its end.
show_failure() { screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/^/    | /'; }

now() { echo "$EPOCHREALTIME"; }
# after SECONDS: the time SECONDS from now; past TIME: TIME has gone by.
after() { awk -v n="$(now)" -v s="$1" 'BEGIN { printf "%.3f", n + s }'; }
past() { awk -v n="$(now)" -v d="$1" 'BEGIN { exit !(n > d) }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# wait_for TEXT SECONDS [OPTIONS]: waits up to SECONDS for a row of the screen that is exactly
# TEXT, or that matches it with the grep OPTIONS in place of xF (F: holds it anywhere).
wait_for() {
    local deadline
    deadline=$(after "$2")
    until screen | grep -q${3:-xF} -- "$1"; do
        past "$deadline" && return 1
        sleep 0.05
    done
}

# wait_gone TEXT SECONDS: waits up to SECONDS until no row of the screen is exactly TEXT.
wait_gone() {
    local deadline
    deadline=$(after "$2")
    while screen | grep -qxF -- "$1"; do
        past "$deadline" && return 1
        sleep 0.05
    done
}

# Case folders for the suites that compare two programs' runs of the sample (the sources' folder
# in $source): each fills the folder it is given.
sample() { cp "$source"/examples/* "$1/"; }
sample_with_leftover() { sample "$1"; printf 'left over\r\n' >"$1/TEMP.\$\$\$"; }
sample_read_only_world() { sample "$1"; printf 'older\r\n' >"$1/SHIP.WRL"; chmod a-w "$1/SHIP.WRL"; }
sample_world_is_a_folder() { sample "$1"; mkdir "$1/SHIP.WRL"; }
sample_lf_line_ends() { sample "$1"; sed -i 's/\r$//' "$1/SHIP.ASC" "$1/SHIP.LST" "$1/MATERIAL.DEF"; }
nothing() { :; }
