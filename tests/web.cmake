# The page (web/): tools/build_web.sh builds the converter as WebAssembly, with the page, into
# this build's web/ folder (web_build); the module then runs under node against the native
# program (web_wasm_runs), the preview's reader reads the native program's worlds (web_reader),
# and the page runs in headless Chromium (web_page), with big and hostile scenes too
# (web_big_worlds).
if(CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(KORVEXA_NODE node)
if(NOT KORVEXA_NODE)
  korvexa_left_out("web_*" "no node: apt install nodejs")
  return()
endif()
if(NOT DEFINED KORVEXA_CORPUS)
  set(KORVEXA_CORPUS "")
endif()
add_test(NAME web_reader
  COMMAND ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/web/vrml_reader_test.js $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR} ${KORVEXA_CORPUS})
set_tests_properties(web_reader PROPERTIES TIMEOUT 300 LABELS web)

find_program(KORVEXA_EMCC emcc)
find_program(KORVEXA_NPM npm)
if(NOT KORVEXA_EMCC OR NOT KORVEXA_NPM)
  korvexa_left_out("web_build, web_wasm_runs and web_page" "no emscripten or npm: apt install emscripten node-acorn")
  return()
endif()
set(KORVEXA_WEB_BUILD ${CMAKE_BINARY_DIR}/web)
add_test(NAME web_build
  COMMAND sh ${PROJECT_SOURCE_DIR}/tools/build_web.sh ${KORVEXA_WEB_BUILD})
set_tests_properties(web_build PROPERTIES FIXTURES_SETUP web_page TIMEOUT 900 LABELS web)
add_test(NAME web_wasm_runs
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/web_wasm_runs.sh $<TARGET_FILE:korvexa>
    ${KORVEXA_WEB_BUILD}/korvexa-wasm ${PROJECT_SOURCE_DIR} ${KORVEXA_CORPUS})
set_tests_properties(web_wasm_runs PROPERTIES FIXTURES_REQUIRED web_page TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS "web;whole-run")

find_program(KORVEXA_CHROMIUM chromium)
if(NOT KORVEXA_CHROMIUM)
  korvexa_left_out(web_page "no Chromium: apt install chromium")
  return()
endif()
add_test(NAME web_page
  COMMAND ${CMAKE_COMMAND} -E env KORVEXA_CHROMIUM=${KORVEXA_CHROMIUM}
    ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/web/page_test.js ${KORVEXA_WEB_BUILD}
    $<TARGET_FILE:korvexa> ${PROJECT_SOURCE_DIR} ${KORVEXA_CORPUS})
set_tests_properties(web_page PROPERTIES FIXTURES_REQUIRED web_page TIMEOUT 600 SKIP_RETURN_CODE 77
  LABELS web)
add_test(NAME web_big_worlds
  COMMAND ${CMAKE_COMMAND} -E env KORVEXA_CHROMIUM=${KORVEXA_CHROMIUM}
    ${KORVEXA_NODE} ${CMAKE_CURRENT_LIST_DIR}/web/big_worlds_test.js ${KORVEXA_WEB_BUILD} ${PROJECT_SOURCE_DIR})
# Alone: it measures how soon the page answers, which other tests' load would stretch.
set_tests_properties(web_big_worlds PROPERTIES FIXTURES_REQUIRED web_page TIMEOUT 600 SKIP_RETURN_CODE 77
  RUN_SERIAL ON LABELS web)
