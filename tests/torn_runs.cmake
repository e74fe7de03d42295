# Runs killed at random moments, runs of one world that cannot take turns, and links planted at
# the world's names in a sticky folder (tests/torn_runs.sh): the world's name always holds a
# whole world. Hundreds of runs: labelled fuzz and root, out of the quick check.
foreach(mode kills together)
  add_test(NAME torn_runs_${mode}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/torn_runs.sh $<TARGET_FILE:korvexa> ${mode} 300)
  set_tests_properties(torn_runs_${mode} PROPERTIES TIMEOUT 900 LABELS fuzz)
endforeach()
add_test(NAME torn_runs_sticky
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/torn_runs.sh $<TARGET_FILE:korvexa> sticky 40)
set_tests_properties(torn_runs_sticky PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS root)
