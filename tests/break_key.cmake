# Whole runs in a real terminal made by tmux that receive Ctrl-C during phase 1: the run stops
# with 130 and its verdict, leaves no work file and the terminal as it was. Skipped when tmux is
# not installed.
add_test(NAME break_key_tmux_whole_run
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/break_key_tmux.sh $<TARGET_FILE:korvexa>)
set_tests_properties(break_key_tmux_whole_run PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
