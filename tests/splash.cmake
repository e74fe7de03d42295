# Whole runs in a real terminal made by tmux: the title picture, its end by a key, a signal or
# the clock, and the banner after it.
find_program(KORVEXA_TMUX tmux)
if(NOT KORVEXA_TMUX)
  korvexa_left_out(splash_tmux_whole_run "no tmux: apt install tmux")
  return()
endif()
add_test(NAME splash_tmux_whole_run
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/splash_tmux.sh $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR}/examples)
set_tests_properties(splash_tmux_whole_run PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS "terminal;whole-run")
