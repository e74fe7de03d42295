# Whole runs of the built program meeting real failures of the system (tests/os_faults.sh).
add_test(NAME os_faults COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/os_faults.sh $<TARGET_FILE:korvexa>)
set_tests_properties(os_faults PROPERTIES TIMEOUT 300 LABELS whole-run)
