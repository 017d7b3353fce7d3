# Tests that the layers hold: a one-line source including <header>, built against <library> the
# way that library's own code is, must fail for want of the header when it lies above the
# library (FAILS), and build when it lies below (BUILDS), so the failure is the include's alone.
# The probes are left out of the normal build; each test builds its own.
function(lumo_layer_probe library header expect)
  string(MAKE_C_IDENTIFIER "probe_${library}_${header}" target)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(WRITE ${src} "#include \"${header}\"\n")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${src})
  target_link_libraries(${target} PRIVATE ${library})
  set(test layers.${library}.includes.${header})
  add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  if(expect STREQUAL "FAILS")
    string(REPLACE "." "\\." pattern ${header})
    # Whatever the compiler: gcc says "h: No such file", clang "'h' file not found".
    set_tests_properties(${test} PROPERTIES
      PASS_REGULAR_EXPRESSION "${pattern}('? file not found|: No such file)")
  endif()
  # The probes share the build tree: one at a time.
  set_tests_properties(${test} PROPERTIES RESOURCE_LOCK lumo_build_tree)
endfunction()

lumo_layer_probe(lumo_host_headless pc/machine.h BUILDS)
lumo_layer_probe(lumo_host_headless startup/entry.h FAILS)
lumo_layer_probe(lumo_video pc/frame.h BUILDS)
lumo_layer_probe(lumo_video host/headless/headless_host.h FAILS)
lumo_layer_probe(lumo_runtime pc/machine.h BUILDS)
lumo_layer_probe(lumo_runtime archive/archive.h FAILS)
lumo_layer_probe(lumo_archive runtime/runtime.h BUILDS)
lumo_layer_probe(lumo_archive display/adapter.h FAILS)
lumo_layer_probe(lumo_reader input/keyboard.h BUILDS)
lumo_layer_probe(lumo_reader menu/loop.h FAILS)
