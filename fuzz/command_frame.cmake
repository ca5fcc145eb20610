roamlens_fuzz_target(command_frame ${CMAKE_CURRENT_SOURCE_DIR}/command_frame.cpp
  SOURCES ${ROOT}/foundation/protocol/UCommandFrames.cpp ${ROOT}/foundation/serialization/UCommParams.cpp
  INCLUDES ${ROOT}/foundation/protocol ${ROOT}/foundation/serialization)
