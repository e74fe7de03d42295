# Names holding the words of phase 2's block lines, converted by the native program and read by
# the preview's reader under node (tests/web/hostile_names_test.js).
if(CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KORVEXA_NODE node)
if(NOT KORVEXA_NODE)
  korvexa_left_out(hostile_names "no node: apt install nodejs")
  return()
endif()
add_test(NAME hostile_names
  COMMAND ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/web/hostile_names_test.js $<TARGET_FILE:korvexa>)
set_tests_properties(hostile_names PROPERTIES TIMEOUT 120 LABELS "web;whole-run")
