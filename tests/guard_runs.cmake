# Whole runs against links planted by an unprivileged user and with the standard descriptors
# closed (tests/guard_runs.sh); skipped where root cannot run as the user nobody.
add_test(NAME guard_runs COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/guard_runs.sh $<TARGET_FILE:korvexa>)
set_tests_properties(guard_runs PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS whole-run)
