# The project's libraries, shared by the main build and the fuzz build (which set LUMO_ROOT).
#
# lumo_library(<name> DIRS <folders under the root> DEPS <libraries>) makes one static library
# of the folders' sources (each folder globs its own, so a new file needs no edit here; a build
# leaves out the files it lists in LUMO_EXCLUDE). Its headers are reachable only through an
# include root of its own, <build>/include/<name>, which holds a link to each of its folders
# under the folder's name ("archive/archive.h"). A library sees the headers of what it links and
# nothing else, so an include against the layer order fails to build.
function(lumo_library name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${LUMO_ROOT}/${d}/*.cpp)
    list(APPEND srcs ${s})
    file(RELATIVE_PATH under ${LUMO_ROOT}/src ${LUMO_ROOT}/${d})
    get_filename_component(parent ${root}/${under} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${LUMO_ROOT}/${d} ${root}/${under} SYMBOLIC)
  endforeach()
  foreach(x ${LUMO_EXCLUDE})
    list(REMOVE_ITEM srcs ${LUMO_ROOT}/${x})
  endforeach()
  if(NOT srcs)
    # A folder that has no code yet still makes a library, so that users can link to it.
    set(empty ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${empty} "")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

if(NOT EMSCRIPTEN)
  list(APPEND LUMO_EXCLUDE src/pc/module_decoder_none.cpp)  # libopenmpt decodes the music
endif()
lumo_library(lumo_util DIRS src/util DEPS PNG::PNG PkgConfig::ISAL)
lumo_library(lumo_pc DIRS src/pc DEPS lumo_util PkgConfig::OPENMPT)

# The program: one library a folder, from the bottom up, each linked to the one below it and so
# seeing the headers of every folder below it and of none above.
set(below lumo_pc)
foreach(layer runtime archive display title input reader menu startup)
  lumo_library(lumo_${layer} DIRS src/${layer} DEPS ${below})
  set(below lumo_${layer})
endforeach()
# The whole program, for the apps, tests and benchmarks.
add_library(lumo_program INTERFACE)
target_link_libraries(lumo_program INTERFACE lumo_startup)

set(authoring_deps lumo_util)
if(TOMLPP_FOUND)
  list(APPEND authoring_deps PkgConfig::TOMLPP)
endif()
# Articles are hyphenated with the Polish patterns Debian ships (libhyphen-dev, hyphen-pl).
find_library(HYPHEN_LIBRARY hyphen REQUIRED)
find_path(HYPHEN_INCLUDE hyphen.h REQUIRED)
find_file(HYPHEN_PL_PATTERNS hyph_pl_PL.dic PATHS /usr/share/hyphen REQUIRED)
list(APPEND authoring_deps ${HYPHEN_LIBRARY})
# A module the issue ships is checked by the decoder the player uses.
list(APPEND authoring_deps PkgConfig::OPENMPT)
lumo_library(lumo_authoring DIRS src/authoring DEPS ${authoring_deps})
target_include_directories(lumo_authoring PRIVATE ${HYPHEN_INCLUDE})
target_compile_definitions(lumo_authoring PRIVATE LUMO_HYPHEN_PL="${HYPHEN_PL_PATTERNS}")
# The tools carry the sample's glyph sheet, the font a new issue starts with.
set(font_png ${LUMO_ROOT}/sample/font/font.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${font_png})
file(READ ${font_png} font_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," font_bytes "${font_hex}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/built_in_font.cpp CONTENT
  "// Made by CMake from sample/font/font.png.\n#include <cstdint>\n#include <span>\n\n\
namespace authoring {\nstd::span<const uint8_t> BuiltInFontPng() {\n\
  static constexpr uint8_t kBytes[] = {${font_bytes}};\n  return kBytes;\n}\n}  // namespace authoring\n")
target_sources(lumo_authoring PRIVATE ${CMAKE_BINARY_DIR}/built_in_font.cpp)
if(TARGET PkgConfig::LIBZIP AND TARGET PkgConfig::NETTLE)
  # Web sites and books made from an issue.
  lumo_library(lumo_export DIRS src/export DEPS lumo_authoring PkgConfig::LIBZIP PkgConfig::NETTLE)
  # A run of issues in one folder: its table, its search and its static site.
  lumo_library(lumo_library DIRS src/library DEPS lumo_export)
endif()

# Films of a session, for the hosts. The encoder over FFmpeg is a module that lumo_video loads
# only when a film is made (src/video/encoder.h says why).
# It lives beside bin/ in the program's own folder of the architecture's library folder
# (lib/x86_64-linux-gnu/lumo), where Debian puts a package's private modules: not directly in a
# folder of lib/, for which the package would run ldconfig on every install for nothing.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(LUMO_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/lumo)
else()
  set(LUMO_MODULE_DIR lib/lumo)
endif()
lumo_library(lumo_video DIRS src/video DEPS lumo_pc lumo_util ${CMAKE_DL_LIBS})
target_compile_definitions(lumo_video PRIVATE LUMO_MODULE_DIR="${LUMO_MODULE_DIR}")
if(TARGET PkgConfig::FFMPEG)
  add_library(lumo-video MODULE ${LUMO_ROOT}/src/video/ffmpeg/encoder.cpp
                                ${LUMO_ROOT}/src/video/picture.cpp)
  set_target_properties(lumo-video PROPERTIES
    PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${LUMO_MODULE_DIR})
  target_compile_definitions(lumo-video PRIVATE LUMO_MODULE_DIR="${LUMO_MODULE_DIR}")
  target_include_directories(lumo-video PRIVATE
    ${CMAKE_BINARY_DIR}/include/lumo_video ${CMAKE_BINARY_DIR}/include/lumo_pc)
  target_link_libraries(lumo-video PRIVATE PkgConfig::FFMPEG)
  add_dependencies(lumo_video lumo-video)
endif()

# The hosts know the machine and the utilities only; the apps give them the program to run.
# What the interactive hosts share: pacing to the wall clock, the keyboard's bytes and repeat.
lumo_library(lumo_host_common DIRS src/host/common DEPS lumo_pc)
lumo_library(lumo_host_headless DIRS src/host/headless DEPS lumo_pc lumo_util lumo_video)
if(SDL2_FOUND)
  lumo_library(lumo_host_sdl DIRS src/host/sdl DEPS lumo_pc lumo_host_common lumo_util lumo_video
    PkgConfig::SDL2)
endif()
if(NOT EMSCRIPTEN)
  # Natively the browser host's key table and mouse mapping only, for their tests.
  list(APPEND LUMO_EXCLUDE src/host/web/web_host.cpp)
endif()
lumo_library(lumo_host_web DIRS src/host/web DEPS lumo_pc lumo_host_common)

# The programs' command-line kit (apps/common): exit codes, the error printer, CLI11 set up one
# way. Only a build with the programs has CLI11.
if(TARGET CLI11::CLI11)
  set(root ${CMAKE_BINARY_DIR}/include/lumo_cli)
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${LUMO_ROOT}/apps/common ${root}/common SYMBOLIC)
  file(GLOB cli_srcs CONFIGURE_DEPENDS ${LUMO_ROOT}/apps/common/*.cpp)
  add_library(lumo_cli STATIC ${cli_srcs})
  target_include_directories(lumo_cli PUBLIC ${root})
  target_link_libraries(lumo_cli PUBLIC lumo_util CLI11::CLI11)
endif()
# Sessions, for the apps only: input logs, their replay, and the reader's position, read from the
# program's data (so above the program) and played through any host.
# In the browser its checksums are its own (src/session/checksum.cpp), the same bytes.
if(EMSCRIPTEN)
  lumo_library(lumo_session DIRS src/session DEPS lumo_program lumo_util)
else()
  lumo_library(lumo_session DIRS src/session DEPS lumo_program lumo_util PkgConfig::NETTLE
    PkgConfig::ISAL)
endif()
