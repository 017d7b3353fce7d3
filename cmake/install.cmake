# What `cmake --install` puts where: the four programs, the sample issue, a manual page for each
# program, the desktop entry with its icon, AppStream metadata, bash completion and the licences
# of what ships with the programs.
option(LUMO_INSTALL_ART "Also install lumo-art, the sample issue's picture generator" OFF)

set(lumo_programs lumo-headless lumo-issue lumo-setup)
if(TARGET lumo)
  list(PREPEND lumo_programs lumo)
endif()
install(TARGETS ${lumo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The video encoder module, where the programs look for it: ../${LUMO_MODULE_DIR} from bin/.
if(TARGET lumo-video)
  install(TARGETS lumo-video LIBRARY DESTINATION ${LUMO_MODULE_DIR})
endif()
if(LUMO_INSTALL_ART AND TARGET lumo-art)
  install(TARGETS lumo-art RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The sample issue, where `lumo` without a folder finds it (relative to its own binary).
install(FILES ${CMAKE_BINARY_DIR}/sample-issue/lumo.prg ${CMAKE_BINARY_DIR}/sample-issue/lumo.cfg
              ${CMAKE_BINARY_DIR}/sample-issue/happy.mod
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lumo/sample-issue)

# Manual pages from the programs' own --help and --version, so they cannot drift apart.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  set(man_pages)
  set(lumo_summary "read an issue of the lumo disk magazine in a window")
  set(lumo-headless_summary "run the lumo reader on a virtual clock with scripted input")
  set(lumo-issue_summary "build, list, extract, verify and export lumo issue files")
  set(lumo-setup_summary "write lumo.cfg, the settings of the lumo reader")
  foreach(prog ${lumo_programs})
    set(page ${man_dir}/${prog}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
              --name=${${prog}_summary} --output=${man_dir}/${prog}.1 $<TARGET_FILE:${prog}>
      COMMAND gzip -9nf ${man_dir}/${prog}.1
      DEPENDS ${prog}
      COMMENT "Writing the manual page ${prog}.1"
      VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(lumo-man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual pages (./setup --test installs it)")
endif()

# The icon: the first title picture's lettering, drawn by lumo-icon from the sample's art.
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
foreach(size 48 128 256)
  list(APPEND icon_files ${icon_dir}/lumo-${size}.png)
endforeach()
add_executable(lumo-icon ${CMAKE_SOURCE_DIR}/packaging/icon.cpp)
target_link_libraries(lumo-icon PRIVATE lumo_util)
add_custom_command(OUTPUT ${icon_files}
  COMMAND lumo-icon ${CMAKE_SOURCE_DIR}/sample/art/mag.png ${icon_dir}
  DEPENDS lumo-icon ${CMAKE_SOURCE_DIR}/sample/art/mag.png
  COMMENT "Drawing the icon from sample/art/mag.png"
  VERBATIM)
add_custom_target(lumo-icons ALL DEPENDS ${icon_files})
foreach(size 48 128 256)
  install(FILES ${icon_dir}/lumo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME lumo.png)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.lumo.reader.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# bash-completion loads a program's completion by the program's name: one script, four names.
foreach(prog ${lumo_programs})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${prog})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed tree and the Debian package, checked from outside (into temporary folders only).
if(LUMO_TESTS)
  add_test(NAME install.TreeAndPackage
           COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/check-install.sh ${CMAKE_BINARY_DIR})
  if(LUMO_HARDENED)
    set(hardened 1)
  else()
    set(hardened 0)
  endif()
  set_tests_properties(install.TreeAndPackage PROPERTIES TIMEOUT 300
                       ENVIRONMENT "LUMO_HARDENED=${hardened}")
endif()
