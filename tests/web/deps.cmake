# The page's key table and mouse mapping; natively without the rest of the browser host.
if(TARGET lumo_host_web)
  target_link_libraries(test_${name} PRIVATE lumo_host_web)
else()
  target_sources(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/host/web/dom_input.cpp)
  target_link_libraries(test_${name} PRIVATE lumo_host_common)
endif()
