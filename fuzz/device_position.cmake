roamlens_fuzz_target(device_position ${CMAKE_CURRENT_SOURCE_DIR}/device_position.cpp
  LIBS fuzz_stream)
