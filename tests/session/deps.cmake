target_link_libraries(test_${name} PRIVATE lumo_session)
# The replays run lumo-headless on the sample issue the build makes.
add_dependencies(test_${name} lumo-headless sample-issue)
