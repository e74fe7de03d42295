# The install target: korvexa and its manual page under a temporary prefix, the program running
# and the page rendering without a warning.
find_program(KORVEXA_GROFF groff)
find_program(KORVEXA_MAN man)
if(NOT (KORVEXA_GROFF AND KORVEXA_MAN))
  korvexa_left_out(install_gives_program_and_manual
    "no groff or man: apt install groff-base man-db")
  return()
endif()
add_test(NAME install_gives_program_and_manual
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_check.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
    ${KORVEXA_GROFF} ${KORVEXA_MAN})
set_tests_properties(install_gives_program_and_manual PROPERTIES TIMEOUT 120 LABELS package)
