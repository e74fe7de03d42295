# `ninja bench` (or `make bench`) prints the benchmark figures of bench/run_bench.sh for the
# program of this build. The scenes are made once and kept in KORVEXA_BENCH_DATA.
set(KORVEXA_BENCH_DATA "${CMAKE_BINARY_DIR}/bench-data" CACHE PATH
  "Where the benchmark keeps its generated scenes (about 1.5 GB)")
add_custom_target(bench
  COMMAND sh ${PROJECT_SOURCE_DIR}/bench/run_bench.sh $<TARGET_FILE:korvexa> ${KORVEXA_BENCH_DATA}
  DEPENDS korvexa
  USES_TERMINAL
  COMMENT "Benchmark figures")
