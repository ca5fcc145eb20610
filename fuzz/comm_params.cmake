roamlens_fuzz_target(comm_params ${CMAKE_CURRENT_SOURCE_DIR}/comm_params.cpp
  SOURCES ${ROOT}/foundation/serialization/UCommParams.cpp
  INCLUDES ${ROOT}/foundation/serialization)
