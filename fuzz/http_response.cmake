roamlens_fuzz_target(http_response ${CMAKE_CURRENT_SOURCE_DIR}/http_response.cpp
  SOURCES ${ROOT}/foundation/http_client/UHTTPClientCore.cpp ${ROOT}/foundation/http/UHTTPProtocol.cpp
          ${ROOT}/foundation/http/UURLUtils.cpp ${ROOT}/foundation/http/UDigestAuthentication.cpp
  INCLUDES ${ROOT}/foundation/http ${ROOT}/foundation/http_client)
