# The tests run lumo-issue on the sample issue and read the books with libzip.
add_dependencies(test_${name} lumo-issue sample-issue)
target_link_libraries(test_${name} PRIVATE lumo_export)
