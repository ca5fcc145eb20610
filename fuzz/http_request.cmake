roamlens_fuzz_target(http_request ${CMAKE_CURRENT_SOURCE_DIR}/http_request.cpp
  SOURCES ${ROOT}/foundation/http/UHTTPRequestParser.cpp ${ROOT}/foundation/http/UHTTPProtocol.cpp
          ${ROOT}/foundation/http/UURLUtils.cpp
  INCLUDES ${ROOT}/foundation/http)
