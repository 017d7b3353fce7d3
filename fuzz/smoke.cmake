# Included by the top-level CMakeLists.txt when LUMO_FUZZ_SMOKE is on (./test turns it on): every
# fuzz target built in its own clang configuration under <build>/fuzz-smoke and run for three
# seconds from its seeds, as one test. Left out where clang is missing.
find_program(LUMO_CLANG clang)
find_program(LUMO_CLANGXX clang++)
if(LUMO_CLANG AND LUMO_CLANGXX)
  add_test(NAME fuzz.smoke
           COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run --build ${CMAKE_BINARY_DIR}/fuzz-smoke --fresh 3)
  set_tests_properties(fuzz.smoke PROPERTIES TIMEOUT 1200)
else()
  message(STATUS "clang not found: the fuzz smoke test is left out")
endif()
