# glTF as the tools that read it see it: the Khronos validator (npm gltf-validator, pinned in
# tests/gltf/package.json and installed into this build with npm ci) on korvexa --glb and --gltf
# of the sample, the fixtures and golden cases, every real scene and a hundred random scenes.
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
add_test(NAME gltf_validator_install
  COMMAND sh -c "mkdir -p '${KORVEXA_GLTF_CHECKS}' && cp '${CMAKE_CURRENT_LIST_DIR}/gltf/package.json' '${CMAKE_CURRENT_LIST_DIR}/gltf/package-lock.json' '${KORVEXA_GLTF_CHECKS}' && cd '${KORVEXA_GLTF_CHECKS}' && npm ci --ignore-scripts --no-audit --no-fund")
set_tests_properties(gltf_validator_install PROPERTIES FIXTURES_SETUP gltf_checks TIMEOUT 300
  LABELS reader)
add_test(NAME gltf_validator
  COMMAND ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/gltf/validate_runs.js $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR} ${KORVEXA_GLTF_CHECKS}/node_modules "${gltf_corpus}" 100)
set_tests_properties(gltf_validator PROPERTIES FIXTURES_REQUIRED gltf_checks TIMEOUT 600
  LABELS "reader;whole-run")
