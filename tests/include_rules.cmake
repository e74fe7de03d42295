# Every #include of the sources follows the house's order (tests/include_rules.sh).
add_test(NAME include_rules COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/include_rules.sh
  ${PROJECT_SOURCE_DIR})
set_tests_properties(include_rules PROPERTIES LABELS unit)
