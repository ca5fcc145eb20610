roamlens_fuzz_target(packed_strings ${CMAKE_CURRENT_SOURCE_DIR}/packed_strings.cpp
  INCLUDES ${ROOT}/foundation/base)
