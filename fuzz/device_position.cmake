find_package(nlohmann_json REQUIRED)
roamlens_fuzz_target(device_position ${CMAKE_CURRENT_SOURCE_DIR}/device_position.cpp
  SOURCES ${ROOT}/server/UStreamProtocol.cpp ${ROOT}/media/UTypes.cpp ${ROOT}/foundation/serialization/ULatLng.cpp
  INCLUDES ${ROOT}/server ${ROOT}/media ${ROOT}/foundation/serialization
  LIBS fuzz_foundation_settings nlohmann_json::nlohmann_json)
