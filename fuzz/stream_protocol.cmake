roamlens_fuzz_target(stream_protocol ${CMAKE_CURRENT_SOURCE_DIR}/stream_protocol.cpp
  SOURCES ${ROOT}/server/UStreamProtocol.cpp ${ROOT}/media/UTypes.cpp ${ROOT}/foundation/serialization/ULatLng.cpp
  INCLUDES ${ROOT}/server ${ROOT}/media ${ROOT}/foundation/serialization
  LIBS fuzz_foundation_settings)
