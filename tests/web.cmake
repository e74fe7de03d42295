# The page (web/): tools/build_web.sh builds the converter as WebAssembly, with the page, into
# this build's web/ folder; the module then runs under node against the native program, the
# preview's reader reads the native program's worlds, and the page runs in headless Chromium.
# Each test is skipped (77) when emscripten, node or Chromium is missing.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
set(KORVEXA_WEB_BUILD ${CMAKE_BINARY_DIR}/web)
if(NOT DEFINED KORVEXA_CORPUS)
  set(KORVEXA_CORPUS ${PROJECT_SOURCE_DIR}/../shared/corpus/asc)
endif()

add_test(NAME web_build
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/web/build.sh ${PROJECT_SOURCE_DIR} ${KORVEXA_WEB_BUILD})
set_tests_properties(web_build PROPERTIES FIXTURES_SETUP web_page TIMEOUT 900)

add_test(NAME web_wasm_runs
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/web_wasm_runs.sh $<TARGET_FILE:korvexa>
    ${KORVEXA_WEB_BUILD}/korvexa-wasm ${PROJECT_SOURCE_DIR} ${KORVEXA_CORPUS})
add_test(NAME web_page
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/web/page_test.js ${KORVEXA_WEB_BUILD} $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR})
set_tests_properties(web_wasm_runs web_page PROPERTIES FIXTURES_REQUIRED web_page TIMEOUT 600)

add_test(NAME web_reader
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/web/vrml_reader_test.js $<TARGET_FILE:korvexa>
    ${PROJECT_SOURCE_DIR} ${KORVEXA_CORPUS})

set_tests_properties(web_build web_wasm_runs web_page web_reader PROPERTIES
  SKIP_RETURN_CODE 77 LABELS web)
