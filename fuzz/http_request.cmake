roamlens_fuzz_target(http_request ${CMAKE_CURRENT_SOURCE_DIR}/http_request.cpp
  LIBS fuzz_foundation_http)
