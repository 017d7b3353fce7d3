# The desktop host's tests need SDL2 (the library under test) and, for the window tests, X11
# to ask a window to close. Without SDL2 the sources compile to nothing.
if(TARGET lumo_host_sdl)
  target_link_libraries(test_sdl PRIVATE lumo_host_sdl)
  target_compile_definitions(test_sdl PRIVATE LUMO_HAVE_SDL=1)
  pkg_check_modules(X11 IMPORTED_TARGET x11)
  if(X11_FOUND)
    target_link_libraries(test_sdl PRIVATE PkgConfig::X11)
    target_compile_definitions(test_sdl PRIVATE LUMO_HAVE_X11=1)
  endif()
endif()
# The window tests run a real window on the wall clock: alone, so that a loaded machine does not
# starve the reader between the tests' inputs.
set(LUMO_TEST_PROPERTIES RUN_SERIAL TRUE)
# The resume tests read the sample issue the build makes.
if(TARGET lumo_host_sdl)
  add_dependencies(test_${name} sample-issue)
endif()
