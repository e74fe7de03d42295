# Whole runs in a real terminal made by tmux that receive Ctrl-C during phase 1: the run stops
# with 130 and its verdict, leaves no work file and the terminal as it was.
find_program(KORVEXA_TMUX tmux)
if(NOT KORVEXA_TMUX)
  korvexa_left_out(break_key_tmux_whole_run "no tmux: apt install tmux")
  return()
endif()
add_test(NAME break_key_tmux_whole_run
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/break_key_tmux.sh $<TARGET_FILE:korvexa>)
set_tests_properties(break_key_tmux_whole_run PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS "terminal;whole-run")
