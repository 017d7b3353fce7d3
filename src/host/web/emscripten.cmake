# The browser build (emcmake cmake), with what Debian's emscripten 3.1.6 needs: no ports (its
# cache is frozen and they would download), exceptions turned on (without -fexceptions catch
# blocks are dropped, and the program's end unwinds to the runner), acorn from Debian's node
# modules when emcc optimises, and node without its experimental fetch, which breaks this
# emscripten's loader under node 20.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(lumo_node_path /usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${lumo_node_path})
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${lumo_node_path})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${lumo_node_path})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${lumo_node_path})
find_program(LUMO_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMO_NODE} --no-experimental-fetch CACHE STRING
    "runs the unit tests" FORCE)
set(LUMO_BENCH OFF CACHE BOOL "" FORCE)
set(LUMO_FUZZ_SMOKE OFF CACHE BOOL "" FORCE)

# GoogleTest from Debian's sources (package googletest, ./setup --test), compiled for the
# browser's machine; without them the page alone.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  set(LUMO_TESTS OFF)
endif()

# toml++ is headers only: Debian's, seen through a folder of its own so that no other host
# header comes with it.
set(lumo_toml_include ${CMAKE_BINARY_DIR}/toml-include)
file(MAKE_DIRECTORY ${lumo_toml_include})
file(CREATE_LINK /usr/include/toml++ ${lumo_toml_include}/toml++ SYMBOLIC)
add_library(lumo_toml INTERFACE)
target_include_directories(lumo_toml SYSTEM INTERFACE ${lumo_toml_include})
set(TOMLPP_FOUND ON)
add_library(PkgConfig::TOMLPP ALIAS lumo_toml)

# Neither libpng with igzip, libopenmpt nor libhyphen for the browser: what reads or writes PNG
# is not built here, nor the editor's manifest, extraction and hyphenation (this C++ library has no
# to_chars for double, this system no renameat2), and the page plays the music itself.
add_library(PNG::PNG INTERFACE IMPORTED)
add_library(PkgConfig::ISAL INTERFACE IMPORTED)
add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
add_library(lumo_no_hyphen INTERFACE)
set(HYPHEN_LIBRARY lumo_no_hyphen CACHE STRING "" FORCE)
set(HYPHEN_INCLUDE ${lumo_toml_include} CACHE PATH "" FORCE)
set(HYPHEN_PL_PATTERNS none CACHE STRING "" FORCE)
set(LUMO_EXCLUDE src/util/png.cpp src/util/folder_swap.cpp src/util/file_watcher.cpp
    src/pc/module_decoder_openmpt.cpp src/authoring/manifest.cpp src/authoring/manifest_build.cpp
    src/authoring/module_check.cpp
    src/authoring/extract.cpp src/authoring/extract_folder.cpp src/authoring/hyphenation.cpp)
