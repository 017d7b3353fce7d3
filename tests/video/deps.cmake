# The films are made by lumo-headless from the sample issue and looked at with ffprobe/ffmpeg.
add_dependencies(test_${name} lumo-headless)
if(EXISTS ${CMAKE_SOURCE_DIR}/sample/CMakeLists.txt)
  add_dependencies(test_${name} sample-issue)
endif()
