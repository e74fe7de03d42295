# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu toolchain; the programs it
# makes run here under qemu-user, which takes the target's loader and libraries from the sysroot.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake (tools/test_arm64.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KORVEXA_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers from the target's tree only; programs (sh, bash, groff) from the host.
set(CMAKE_FIND_ROOT_PATH ${KORVEXA_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Runs the test programs for add_test and gtest_discover_tests; -L finds their loader and
# libraries. It also makes qemu list the sysroot's entries for the folder /, so the static korvexa
# of the whole runs, which reads folders to match names, goes without it (tools/test_arm64.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KORVEXA_AARCH64_SYSROOT})
