# Whole runs of the built program whose console is a pipe nobody reads, stopped by SIGINT and
# SIGTERM (tests/unread_console_runs.sh).
add_test(NAME unread_console_runs
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/unread_console_runs.sh $<TARGET_FILE:korvexa>)
set_tests_properties(unread_console_runs PROPERTIES TIMEOUT 120 LABELS whole-run)
