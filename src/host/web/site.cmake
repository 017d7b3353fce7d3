# lumo-web, the reader compiled for the browser, and build-web/site/, the page around it: the
# page's own files, the music worklet with libopenmpt's WebAssembly build from npm (node_modules,
# made by `npm ci`), and an issue (the sample issue of a native build) in site/issue/.
set(LUMO_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "the native build: its sample issue goes into the site, its lumo-headless checks the page")
set(LUMO_NODE_MODULES ${CMAKE_SOURCE_DIR}/node_modules CACHE PATH "npm ci's folder")

# The export's reading of an article's lines, for the page's text of what the screen shows (the
# rest of the export writes files, which the page never does).
set(LUMO_EXCLUDE_SAVED ${LUMO_EXCLUDE})
file(GLOB export_srcs RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src/export/*.cpp)
list(FILTER export_srcs EXCLUDE REGEX "article_blocks\\.cpp$")
list(APPEND LUMO_EXCLUDE ${export_srcs})
lumo_library(lumo_export_text DIRS src/export DEPS lumo_authoring)
set(LUMO_EXCLUDE ${LUMO_EXCLUDE_SAVED})

file(GLOB web_app_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/apps/lumo-web/*.cpp)
add_executable(lumo-web ${web_app_srcs})
target_link_libraries(lumo-web PRIVATE lumo_program lumo_host_web lumo_export_text lumo_session)
# The program runs on the page's thread and gives it back at every frame and while it waits:
# asyncify suspends it there. A module instance for each issue opened, started by page.js.
target_link_options(lumo-web PRIVATE -sASYNCIFY -sMODULARIZE=1 -sEXPORT_NAME=LumoModule
  -sINVOKE_RUN=0 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']")

set(site ${CMAKE_BINARY_DIR}/site)
file(GLOB page_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/page/*)
list(FILTER page_files EXCLUDE REGEX "/sw\\.js$")
set(icons ${LUMO_NATIVE_BUILD}/icons)
set(sample_issue ${LUMO_NATIVE_BUILD}/sample-issue)
set(chiptune ${LUMO_NODE_MODULES}/chiptune3)
add_custom_target(site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/issue ${site}/icons
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_files} ${site}/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:lumo-web>/lumo-web.js
          $<TARGET_FILE_DIR:lumo-web>/lumo-web.wasm ${site}/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${chiptune}/libopenmpt.worklet.js ${site}/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${chiptune}/LICENSE ${site}/LICENSE.chiptune3.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${sample_issue}/lumo.prg ${sample_issue}/lumo.cfg
          ${sample_issue}/happy.mod ${site}/issue/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icons}/lumo-48.png ${icons}/lumo-128.png
          ${icons}/lumo-256.png ${site}/icons/
  # Last: the service worker names the version of everything above.
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} -DSW=${CMAKE_CURRENT_LIST_DIR}/page/sw.js
          -P ${CMAKE_CURRENT_LIST_DIR}/stamp_sw.cmake
  DEPENDS lumo-web ${page_files} ${CMAKE_CURRENT_LIST_DIR}/page/sw.js
  COMMENT "Assembling the page in ${site}"
  VERBATIM)

# The page in headless Chromium against lumo-headless's frames (tests/web/browser_test.mjs).
if(LUMO_TESTS)
  add_test(NAME web.browser
    COMMAND ${LUMO_NODE} --experimental-websocket ${CMAKE_SOURCE_DIR}/tests/web/browser_test.mjs
            ${site} ${LUMO_NATIVE_BUILD}/bin/lumo-headless)
  set_tests_properties(web.browser PROPERTIES TIMEOUT 180)
endif()
