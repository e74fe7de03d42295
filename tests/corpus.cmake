# Real scenes from elsewhere, converted and read back by Coin3D (vrml_check, built by
# vrml.cmake) and by Castle Game Engine's tovrmlx3d. Skipped when the folder is absent.
find_program(KORVEXA_TOVRMLX3D tovrmlx3d REQUIRED)
# The shared folder beside the project's root.
set(KORVEXA_CORPUS ${PROJECT_SOURCE_DIR}/../shared/corpus/asc CACHE PATH "Folder of real 3D Studio scenes (*.ASC)")
add_test(NAME corpus_real_scenes
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/corpus_check.sh $<TARGET_FILE:korvexa>
    $<TARGET_FILE:vrml_check> ${KORVEXA_TOVRMLX3D} ${KORVEXA_CORPUS})
set_tests_properties(corpus_real_scenes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
