# The programs run from outside; the kit's checks are also called directly.
add_dependencies(test_${name} lumo-demo lumo-headless lumo-issue lumo-setup)
if(TARGET lumo)
  add_dependencies(test_${name} lumo)
endif()
target_link_libraries(test_${name} PRIVATE lumo_cli)
