target_link_libraries(test_${name} PRIVATE lumo_host_web lumo_session)
