roamlens_fuzz_target(base_helpers ${CMAKE_CURRENT_SOURCE_DIR}/base_helpers.cpp
  INCLUDES ${ROOT}/foundation/base)
