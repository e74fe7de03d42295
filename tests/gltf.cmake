# glTF as the tools that read it see it: the Khronos validator (npm gltf-validator, pinned in
# tests/gltf/package.json and installed into this build with npm ci) on korvexa --glb and --gltf
# of the sample, the fixtures and golden cases, every real scene and a hundred random scenes;
# three.js's GLTFLoader (the page's three.js, web/package.json) and assimp counting what the
# sample's and the real scenes' GLBs hold; Blender importing them headless.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KORVEXA_NODE node)
find_program(KORVEXA_NPM npm)
if(NOT KORVEXA_NODE OR NOT KORVEXA_NPM)
  korvexa_left_out(gltf_validator "no node or npm: apt install nodejs npm")
  return()
endif()
# The real scenes: the folder the VRML readers use, or the shared one beside the project's root.
set(gltf_corpus "")
if(DEFINED KORVEXA_CORPUS)
  set(gltf_corpus "${KORVEXA_CORPUS}")
elseif(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/../shared/corpus/asc)
  get_filename_component(gltf_corpus ${PROJECT_SOURCE_DIR}/../shared/corpus/asc ABSOLUTE)
endif()
set(KORVEXA_GLTF_CHECKS ${CMAKE_BINARY_DIR}/gltf_checks)
set(gltf_three ${KORVEXA_GLTF_CHECKS}/three)
add_test(NAME gltf_validator_install
  COMMAND sh -c "mkdir -p '${KORVEXA_GLTF_CHECKS}' '${gltf_three}' && cp '${CMAKE_CURRENT_LIST_DIR}/gltf/package.json' '${CMAKE_CURRENT_LIST_DIR}/gltf/package-lock.json' '${KORVEXA_GLTF_CHECKS}' && cp '${PROJECT_SOURCE_DIR}/web/package.json' '${PROJECT_SOURCE_DIR}/web/package-lock.json' '${gltf_three}' && cd '${KORVEXA_GLTF_CHECKS}' && npm ci --ignore-scripts --no-audit --no-fund && cd '${gltf_three}' && npm ci --ignore-scripts --no-audit --no-fund")
set_tests_properties(gltf_validator_install PROPERTIES FIXTURES_SETUP gltf_checks TIMEOUT 300
  LABELS "reader;npm")
add_test(NAME gltf_validator
  COMMAND ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/gltf/validate_runs.js $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR} ${KORVEXA_GLTF_CHECKS}/node_modules "${gltf_corpus}" 100)
set_tests_properties(gltf_validator PROPERTIES FIXTURES_REQUIRED gltf_checks TIMEOUT 600
  LABELS "reader;whole-run;npm")
add_test(NAME gltf_three
  COMMAND ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/gltf/readers_runs.mjs three $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR} ${gltf_three}/node_modules "${gltf_corpus}")
set_tests_properties(gltf_three PROPERTIES FIXTURES_REQUIRED gltf_checks TIMEOUT 300
  LABELS "reader;whole-run;npm")
find_program(KORVEXA_BLENDER blender)
if(NOT KORVEXA_BLENDER)
  korvexa_left_out(gltf_blender "no Blender: apt install blender")
else()
  add_test(NAME gltf_blender
    COMMAND ${KORVEXA_BLENDER} -b --factory-startup --python-exit-code 1
      --python ${CMAKE_CURRENT_LIST_DIR}/gltf/blender_import.py -- $<TARGET_FILE:korvexa>
      ${PROJECT_SOURCE_DIR} "${gltf_corpus}")
  set_tests_properties(gltf_blender PROPERTIES TIMEOUT 600 LABELS "reader;whole-run")
endif()
find_program(KORVEXA_ASSIMP assimp)
if(NOT KORVEXA_ASSIMP)
  korvexa_left_out(gltf_assimp "no assimp: apt install assimp-utils")
  return()
endif()
add_test(NAME gltf_assimp
  COMMAND ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/gltf/readers_runs.mjs assimp
    $<TARGET_FILE:korvexa> ${PROJECT_SOURCE_DIR} "" "${gltf_corpus}")
set_tests_properties(gltf_assimp PROPERTIES TIMEOUT 300 LABELS "reader;whole-run")
