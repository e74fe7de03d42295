# What the POSIX platform layer finds on this host. It uses a few Linux calls where they exist and
# portable fallbacks elsewhere; KORVEXA_POSIX_FALLBACKS builds the fallbacks on Linux too, so that
# they are tested where the calls exist.
#
#   KORVEXA_HAVE_RENAMEAT2      renameat2 with RENAME_NOREPLACE (else a hard link, then unlink)
#   KORVEXA_HAVE_FALLOCATE      fallocate with FALLOC_FL_KEEP_SIZE (else no blocks are reserved)
#   KORVEXA_HAVE_STAT_MTIMESPEC struct stat names its stamps st_mtimespec and st_ctimespec, as
#                               macOS does, in place of POSIX's st_mtim and st_ctim
#
# O_DIRECTORY, O_NOFOLLOW, O_CLOEXEC and dirfd are POSIX 2008, and flock is on every BSD and macOS
# as on Linux: those are used as they are.
option(KORVEXA_POSIX_FALLBACKS
  "Build the POSIX platform layer's portable fallbacks in place of the Linux calls" OFF)

include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

cmake_push_check_state(RESET)
# As the core is built: glibc declares renameat2 and fallocate only for _GNU_SOURCE.
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <cstdio>
#include <fcntl.h>
int main() { return renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE); }
]] KORVEXA_HAVE_RENAMEAT2)
check_cxx_source_compiles([[
#include <fcntl.h>
int main() { return fallocate(0, FALLOC_FL_KEEP_SIZE, 0, 4096); }
]] KORVEXA_HAVE_FALLOCATE)
check_cxx_source_compiles([[
#include <sys/stat.h>
int main() { struct stat st = {}; return int(st.st_mtim.tv_nsec + st.st_ctim.tv_nsec); }
]] KORVEXA_HAVE_STAT_MTIM)
if(NOT KORVEXA_HAVE_STAT_MTIM)
  check_cxx_source_compiles([[
#include <sys/stat.h>
int main() { struct stat st = {}; return int(st.st_mtimespec.tv_nsec + st.st_ctimespec.tv_nsec); }
]] KORVEXA_HAVE_STAT_MTIMESPEC)
  # Stamps of whole seconds would miss a folder changed within the second it was read.
  if(NOT KORVEXA_HAVE_STAT_MTIMESPEC)
    message(FATAL_ERROR "struct stat has neither st_mtim nor st_mtimespec: "
      "KORVEXA needs the files' stamps in nanoseconds")
  endif()
endif()
cmake_pop_check_state()

set(KORVEXA_POSIX_DEFINITIONS "")
foreach(feature RENAMEAT2 FALLOCATE)
  if(KORVEXA_HAVE_${feature} AND NOT KORVEXA_POSIX_FALLBACKS)
    list(APPEND KORVEXA_POSIX_DEFINITIONS KORVEXA_HAVE_${feature})
  endif()
endforeach()
# A spelling, not a fallback: Linux has no other to force.
if(KORVEXA_HAVE_STAT_MTIMESPEC)
  list(APPEND KORVEXA_POSIX_DEFINITIONS KORVEXA_HAVE_STAT_MTIMESPEC)
endif()
if(KORVEXA_POSIX_DEFINITIONS)
  message(STATUS "POSIX platform layer: ${KORVEXA_POSIX_DEFINITIONS}")
else()
  message(STATUS "POSIX platform layer: the portable fallbacks only")
endif()

# Only the platform layer's own files test them.
set(KORVEXA_POSIX_SOURCES ${KORVEXA_SOURCES})
list(FILTER KORVEXA_POSIX_SOURCES INCLUDE REGEX "/platform/[^/]*_posix\\.cpp$")
set_property(SOURCE ${KORVEXA_POSIX_SOURCES} APPEND
  PROPERTY COMPILE_DEFINITIONS ${KORVEXA_POSIX_DEFINITIONS})
