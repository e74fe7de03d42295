# Whole runs of the built program with several names, a pattern the shell leaves as typed,
# options of the first word only, and the README's batch recipes (tests/name_runs.sh).
add_test(NAME name_runs COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/name_runs.sh
  $<TARGET_FILE:korvexa> ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(name_runs PROPERTIES TIMEOUT 120 LABELS whole-run)
