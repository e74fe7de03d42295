# Fuzzing whole conversions. The findings kept in fuzz/regressions (and the seeds) are replayed
# in-process by fuzz_regressions_test.cpp in every build; the bounded fuzzing run of
# tools/fuzz.sh (label fuzz) needs clang and runs in the plain host build only (no sanitizer, no
# scalar kernels, no fallbacks, no cross build), so that a full test pass fuzzes once.
if(TARGET korvexa_tests)
  target_sources(korvexa_tests PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/fuzz_case.cpp)
endif()
if(KORVEXA_SANITIZE OR KORVEXA_SCALAR OR KORVEXA_POSIX_FALLBACKS OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KORVEXA_CLANGXX clang++)
if(NOT KORVEXA_CLANGXX)
  korvexa_left_out(fuzz_whole_runs_60s "no clang: apt install clang")
else()
  add_test(NAME fuzz_whole_runs_60s
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/fuzz.sh 60 ${PROJECT_BINARY_DIR}/fuzz-build)
  set_tests_properties(fuzz_whole_runs_60s PROPERTIES LABELS fuzz TIMEOUT 900)
endif()
