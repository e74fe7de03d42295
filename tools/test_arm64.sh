#!/bin/sh
# Cross-builds KORVEXA for aarch64 Linux into build-arm64 and runs its tests under qemu-user: every
# GoogleTest case (GoogleTest itself built from Debian's source with the cross compiler) and the
# whole-run scripts that can take a program that runs korvexa under qemu. Left out: the runs in a
# terminal (tmux, libvterm), the fuzzing run (clang, host only), Coin3D's checks (no aarch64
# Coin3D), the install check (it runs the installed program itself) and the runs on an unread
# console (they watch the state of the run's process, which under qemu is the emulator's), and the
# links planted in a sticky folder (runs as another user, which the wrapper below cannot be). Then
# the aarch64 program's worlds against the host's over random scenes (tools/compare_programs.py),
# when the host's program is given. Usage: test_arm64.sh [HOST_KORVEXA]
set -eu
cd "$(dirname "$0")/.."
root=$PWD
host=${1:+$(realpath "$1")}
build=$root/build-arm64

tools/need_packages.sh g++-aarch64-linux-gnu qemu-user googletest libtinygltf-dev nlohmann-json3-dev libstb-dev
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64.cmake" \
    -DKORVEXA_GTEST_SOURCE=/usr/src/googletest -DKORVEXA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

# A process per case, mostly qemu starting up: as many at once as there are processors. The
# whole-run scripts name the aarch64 program itself: they run below, through qemu.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE fuzz -E \
    '^(break_key_tmux_whole_run|splash_tmux_whole_run|install_gives_program_and_manual|guard_runs|os_faults|interrupt_runs|name_runs|unread_console_runs|torn_runs_sticky)$'

# korvexa is linked static, so qemu needs no -L: with it, a read of the folder / would list the
# sysroot's entries, and names under / would no longer resolve.
wrapper=$build/korvexa-qemu
printf '#!/bin/sh\nexec qemu-aarch64 "%s" "$@"\n' "$build/korvexa" >"$wrapper"
chmod 755 "$wrapper"
# The scripts run at once, each in folders of its own: each waits mostly on qemu. Their reports
# come in order once all have ended; each is stopped after 15 minutes, far above its time.
for suite in os_faults guard_runs interrupt_runs name_runs; do
    extra=""
    [ $suite = name_runs ] && extra=examples
    (
        code=0
        timeout -k 10 900 bash "tests/$suite.sh" "$wrapper" $extra >"$build/$suite.log" 2>&1 ||
            code=$?
        echo $code >"$build/$suite.status"
    ) &
done
wait
status=0
for suite in os_faults guard_runs interrupt_runs name_runs; do
    cat "$build/$suite.log"
    case $(cat "$build/$suite.status") in
    0) ;;
    124 | 137) echo "test_arm64: $suite did not end within 900 s" >&2; status=1 ;;
    *) status=1 ;;
    esac
done
if [ -n "$host" ]; then
    python3 tools/compare_programs.py "$host" "$wrapper" 1000 2 || status=1
fi
[ $status = 0 ] && echo "test_arm64: all tests passed under qemu-aarch64"
exit $status
