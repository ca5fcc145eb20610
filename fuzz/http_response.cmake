roamlens_fuzz_target(http_response ${CMAKE_CURRENT_SOURCE_DIR}/http_response.cpp
  SOURCES ${ROOT}/foundation/http_client/UHTTPClientCore.cpp
  INCLUDES ${ROOT}/foundation/http_client
  LIBS fuzz_foundation_http)
