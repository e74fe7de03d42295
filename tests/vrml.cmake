# Worlds as a real VRML parser reads them: vrml_check loads a world with Coin3D and counts what
# it holds; vrml_check.sh converts a scene and compares those counts with the scene's.
find_package(Coin QUIET)
if(NOT Coin_FOUND)
  korvexa_left_out("vrml_* and corpus_real_scenes" "no Coin3D: apt install libcoin-dev")
  return()
endif()
add_executable(vrml_check ${CMAKE_CURRENT_LIST_DIR}/tools/vrml_check.cpp)
target_link_libraries(vrml_check PRIVATE Coin::Coin)

set(KORVEXA_VRML_CASES
  "ship_sample|${PROJECT_SOURCE_DIR}/examples/SHIP.ASC|${PROJECT_SOURCE_DIR}/examples/SHIP.LST|${PROJECT_SOURCE_DIR}/examples/MATERIAL.DEF"
  "plain_mesh|${CMAKE_CURRENT_LIST_DIR}/fixtures/tri01.asc"
  "mapped_listed_mesh|${CMAKE_CURRENT_LIST_DIR}/fixtures/panel.asc|${CMAKE_CURRENT_LIST_DIR}/fixtures/panel.lst"
  "no_ambient_light|${CMAKE_CURRENT_LIST_DIR}/fixtures/no_ambient.asc"
  "two_ambient_lights|${CMAKE_CURRENT_LIST_DIR}/fixtures/two_ambients.asc"
  "three_materials|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/materials.asc|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/MATERIAL.DEF"
  "spliced_listed_mesh|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/panel.asc|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/panel.lst|${CMAKE_CURRENT_LIST_DIR}/fixtures/golden/MATERIAL.DEF")
foreach(case ${KORVEXA_VRML_CASES})
  string(REPLACE "|" ";" files "${case}")
  list(POP_FRONT files name)
  add_test(NAME vrml_${name}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/vrml_check.sh $<TARGET_FILE:korvexa>
      $<TARGET_FILE:vrml_check> ${files})
  set_tests_properties(vrml_${name} PROPERTIES TIMEOUT 300 LABELS reader)
endforeach()

# Real scenes from elsewhere, converted and read back by Coin3D and by Castle Game Engine's
# tovrmlx3d. The folder defaults to the shared one beside the project's root, when it is there.
set(corpus_default "")
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/../shared/corpus/asc)
  get_filename_component(corpus_default ${PROJECT_SOURCE_DIR}/../shared/corpus/asc ABSOLUTE)
endif()
set(KORVEXA_CORPUS "${corpus_default}" CACHE PATH
  "Folder of real 3D Studio scenes (*.ASC) for corpus_real_scenes; empty leaves it out")
find_program(KORVEXA_TOVRMLX3D tovrmlx3d)
if(NOT KORVEXA_CORPUS)
  korvexa_left_out(corpus_real_scenes "no folder of real scenes: set KORVEXA_CORPUS")
elseif(NOT KORVEXA_TOVRMLX3D)
  korvexa_left_out(corpus_real_scenes "no tovrmlx3d: apt install view3dscene")
else()
  add_test(NAME corpus_real_scenes
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/corpus_check.sh $<TARGET_FILE:korvexa>
      $<TARGET_FILE:vrml_check> ${KORVEXA_TOVRMLX3D} ${KORVEXA_CORPUS})
  set_tests_properties(corpus_real_scenes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
    LABELS "reader;whole-run")
endif()
