#!/bin/sh
# Cross-builds KORVEXA for aarch64 Linux into build-arm64 and runs its tests under qemu-user: every
# GoogleTest case (GoogleTest itself built from Debian's source with the cross compiler) and the
# whole-run scripts that can take a program that runs korvexa under qemu. Left out: the runs in a
# terminal (tmux, libvterm), the fuzzing run (clang, host only), Coin3D's checks (no aarch64
# Coin3D) and the install check (it runs the installed program itself). Usage: test_arm64.sh
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-arm64

tools/need_packages.sh g++-aarch64-linux-gnu qemu-user googletest
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64.cmake" \
    -DKORVEXA_GTEST_SOURCE=/usr/src/googletest -DKORVEXA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

# A process per case, mostly qemu starting up: as many at once as there are processors. The
# whole-run scripts name the aarch64 program itself: they run below, through qemu.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE fuzz -E \
    '^(break_key_tmux_whole_run|splash_tmux_whole_run|install_gives_program_and_manual|guard_runs|os_faults|interrupt_runs|name_runs)$'

# korvexa is linked static, so qemu needs no -L: with it, a read of the folder / would list the
# sysroot's entries, and names under / would no longer resolve.
wrapper=$build/korvexa-qemu
printf '#!/bin/sh\nexec qemu-aarch64 "%s" "$@"\n' "$build/korvexa" >"$wrapper"
chmod 755 "$wrapper"
# The scripts run at once, each in folders of its own: each waits mostly on qemu. Their reports
# come in order once all have ended.
pids=""
for suite in os_faults guard_runs interrupt_runs name_runs; do
    extra=""
    [ $suite = name_runs ] && extra=examples
    bash "tests/$suite.sh" "$wrapper" $extra >"$build/$suite.log" 2>&1 &
    pids="$pids $!"
done
status=0
for pid in $pids; do wait "$pid" || status=1; done
for suite in os_faults guard_runs interrupt_runs name_runs; do cat "$build/$suite.log"; done
[ $status = 0 ] && echo "test_arm64: all tests passed under qemu-aarch64"
exit $status
