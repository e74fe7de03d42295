#!/bin/bash
# Whole runs of korvexa in a real terminal: tmux gives it a terminal of 100 x 30 cells with a
# shell in it. For each case the title picture must show and end as the case says: at a key, by
# leaving the banner on the screen's second row in its colours; at Ctrl-C or SIGTERM, by ending
# the program before any file is touched, with the exit status 128 + the signal. The shell works
# normally afterwards (nothing of a key left over for it, its terminal mode given back).
#
# Usage: splash_tmux.sh KORVEXA EXAMPLES_DIR. Exits 77 (skipped) when tmux is not installed.
set -u
. "$(dirname "$0")/lib.sh"
korvexa=$(realpath "$1")
examples=$(realpath "$2")
suite splash
need_command tmux tmux
cp "$examples/SHIP.ASC" "$work/"
tmux_shell "$work" || exit 1
within() { awk -v x="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(x >= lo && x <= hi) }'; }

# The banner must start on the second row, in the colours of the run.
check_banner() {
    local rows coloured
    rows=$(screen)
    [ "$(sed -n 1p <<<"$rows")" = "" ] || fail "the first row is not empty"
    [ "$(sed -n 2p <<<"$rows")" = "KORVEXA - Version 2.0" ] || fail "the banner is not on row 2"
    [ "$(sed -n 3p <<<"$rows")" = "turn and publish your 3D Studio scene into The Real WoRLd" ] ||
        fail "no tagline on row 3"
    coloured=$(t capture-pane -p -e -t run)
    local line pattern
    for line in "2|"$'\e'"[91mKORVEXA - Version 2.0" \
                "3|"$'\e'"[31mturn and publish" "3|"$'\e'"[5mW" "3|"$'\e'"[5mRL" \
                "4|"$'\e'"[93m(c) " ; do
        pattern=${line#*|}
        sed -n "${line%%|*}p" <<<"$coloured" | grep -qF -- "$pattern" ||
            fail "row ${line%%|*} lacks $(printf %q "$pattern")"
    done
    grep -qF -- $'\e[92mPHASE 1 ON PROGRESS' <<<"$coloured" || fail "phase 1 line not light green"
    grep -qF -- $'\e[33mConverting succeed.' <<<"$coloured" || fail "verdict not brown"
}

# The shell reads exactly what is typed next and echoes it: no key was left over for it and
# its terminal mode is back.
check_shell() {
    # The run's verdict comes before its end: what is typed before the prompt would be echoed
    # by the terminal ahead of it.
    wait_for "\$" 5 || { fail "no prompt after the run"; return; }
    t send-keys -t run "echo shell-$case_name" Enter
    wait_for "shell-$case_name" 5 || { fail "the shell does not answer"; return; }
    sleep 0.3
    screen | grep -qx -- "\$ echo shell-$case_name" || fail "the command line is not as typed"
    screen | grep -qx -- "shell-$case_name" || fail "the shell did not run the command as typed"
    t send-keys -t run "clear" Enter
    wait_for "\$" 5 || fail "no prompt after clear"
}

# case | what ends the picture | least and most seconds from the picture to the banner
cases=(
    "arrow_key_ends_at_once|Up|0|2"
    "ctrl_c_ends_the_program|C-c|130|"
    "ordinary_key_ends_at_once|x|0|2"
    "no_key_shows_four_to_five_seconds||3.5|6.5"
    "sigterm_gives_the_terminal_back|TERM|143|"
)
wait_for "\$" 5 || { fail "no shell prompt"; exit 1; }
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name key least most <<<"$entry"
    stops=false
    [ "$key" = TERM ] || [ "$key" = C-c ] && stops=true
    rm -f "$work/SHIP.WRL"
    if $stops; then
        t send-keys -t run "$korvexa SHIP; echo status-\$?" Enter
    else
        t send-keys -t run "$korvexa SHIP" Enter
    fi
    if ! wait_for "▀" 5 F; then
        fail "no picture"
        continue
    fi
    shown=$(now)
    if $stops; then
        if [ "$key" = TERM ]; then
            pid=$(pgrep -P "$(t display -p -t run '#{pane_pid}')" -x korvexa)
            kill -TERM "$pid"
        else
            t send-keys -t run "$key"
        fi
        wait_for "status-$least" 5 || fail "no exit status $least after the signal"
        screen | grep -qF "▀" && fail "the picture stayed"
        screen | grep -qF "KORVEXA - Version" && fail "the run went on after the signal"
        screen | grep -qx "korvexa: interrupted" || fail "no 'korvexa: interrupted'"
        [ -e "$work/SHIP.WRL" ] && fail "a world was written"
    else
        [ -n "$key" ] && t send-keys -t run "$key"
        if ! wait_for "KORVEXA - Version 2.0" 10; then
            fail "no banner"
            continue
        fi
        seconds=$(elapsed "$shown" "$(now)")
        within "$seconds" "$least" "$most" ||
            fail "the banner came $seconds s after the picture, not in [$least, $most]"
        wait_for "Converting succeed." 10 || fail "no verdict"
        check_banner
        echo "$case_name: banner $seconds s after the picture"
    fi
    check_shell
done

terminal_cases=${#cases[@]}

# The picture only before a scene that will convert: a name that finds nothing, and a call
# without a name, answer at once. With several names it shows once, before the first scene that
# converts, and the text of the runs before it stays. What the program writes goes to a file
# too, to count the pictures.
raw="$work/raw"
t pipe-pane -t run -o "cat >> '$raw'"
t set -g scroll-on-clear off # a screen the program clears is gone, not kept in the history
pictures() { grep -o $'\e\[?1049h' "$raw" | wc -l; }
history() { t capture-pane -p -S - -t run; }
# case | arguments | the screen's text that ends the run | pictures | exit status
cases=(
    "missing_scene_answers_at_once|nosuch|NOSUCH.ASC is not found !|0|2"
    "no_name_answers_at_once||Do not put .asc extension.|0|2"
    "several_names_one_picture|nosuch SHIP SHIP|status-|1|2"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name words last count status <<<"$entry"
    : >"$raw"
    started=$(now)
    t send-keys -t run "$korvexa $words; echo status-\$?" Enter
    if [ "$count" = 0 ]; then
        wait_for "$last" 5 || fail "no answer"
        seconds=$(elapsed "$started" "$(now)")
        within "$seconds" 0 1.5 || fail "the answer came after $seconds s"
        echo "$case_name: answered in $seconds s"
    else
        wait_for "▀" 5 F || fail "no picture"
        t send-keys -t run x
    fi
    wait_for "status-$status" 10 || fail "no exit status $status"
    [ "$(pictures)" = "$count" ] || fail "$(pictures) pictures, not $count"
    if [ "$count" = 1 ]; then
        [ "$(history | grep -c 'Converting succeed.')" = 2 ] || fail "not two verdicts"
        history | grep -qx "NOSUCH.ASC is not found !" ||
            fail "the text before the picture is gone"
        [ "$(history | grep -c 'KORVEXA - Version 2.0')" = 3 ] || fail "not three banners"
    fi
    check_shell
done
t pipe-pane -t run

report "$((terminal_cases + ${#cases[@]})) cases"
