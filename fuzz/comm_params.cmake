roamlens_fuzz_target(comm_params ${CMAKE_CURRENT_SOURCE_DIR}/comm_params.cpp
  LIBS fuzz_foundation_serialization)
