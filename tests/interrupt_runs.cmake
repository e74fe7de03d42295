# Whole runs of the built program stopped by SIGINT, SIGTERM, SIGHUP or SIGKILL at each stage, and
# runs at once in one folder or on one scene (tests/interrupt_runs.sh).
add_test(NAME interrupt_runs
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/interrupt_runs.sh $<TARGET_FILE:korvexa>)
set_tests_properties(interrupt_runs PROPERTIES TIMEOUT 240 LABELS whole-run)
