roamlens_fuzz_target(stream_protocol ${CMAKE_CURRENT_SOURCE_DIR}/stream_protocol.cpp
  LIBS fuzz_stream)
