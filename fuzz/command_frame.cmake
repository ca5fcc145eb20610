roamlens_fuzz_target(command_frame ${CMAKE_CURRENT_SOURCE_DIR}/command_frame.cpp
  LIBS fuzz_foundation_serialization)
