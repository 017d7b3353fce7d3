# The tests read a small library made of the sample issue, the demo issue and broken copies.
add_dependencies(test_${name} lumo-issue sample-issue)
target_link_libraries(test_${name} PRIVATE lumo_library)
