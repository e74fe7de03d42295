# Worlds as a real VRML parser reads them: vrml_check loads a world with Coin3D and counts what
# it holds; vrml_check.sh converts a scene and compares those counts with the scene's.
find_package(Coin REQUIRED)
add_executable(vrml_check ${CMAKE_CURRENT_LIST_DIR}/tools/vrml_check.cpp)
target_link_libraries(vrml_check PRIVATE Coin::Coin)

set(KORVEXA_VRML_CASES
  "ship_sample|${PROJECT_SOURCE_DIR}/examples/SHIP.ASC|${PROJECT_SOURCE_DIR}/examples/SHIP.LST|${PROJECT_SOURCE_DIR}/examples/MATERIAL.DEF"
  "plain_mesh|${CMAKE_CURRENT_LIST_DIR}/fixtures/tri01.asc"
  "mapped_listed_mesh|${CMAKE_CURRENT_LIST_DIR}/fixtures/panel.asc|${CMAKE_CURRENT_LIST_DIR}/fixtures/panel.lst"
  "three_materials|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/materials.asc|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/MATERIAL.DEF"
  "spliced_listed_mesh|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/panel.asc|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/panel.lst|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/MATERIAL.DEF")
foreach(case ${KORVEXA_VRML_CASES})
  string(REPLACE "|" ";" files "${case}")
  list(POP_FRONT files name)
  add_test(NAME vrml_${name}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/vrml_check.sh $<TARGET_FILE:korvexa>
      $<TARGET_FILE:vrml_check> ${files})
  set_tests_properties(vrml_${name} PROPERTIES TIMEOUT 300)
endforeach()
