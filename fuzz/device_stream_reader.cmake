roamlens_fuzz_target(device_stream_reader ${CMAKE_CURRENT_SOURCE_DIR}/device_stream_reader.cpp
  SOURCES ${ROOT}/tools/device/UDeviceStreamReader.cpp
  INCLUDES ${ROOT}/tools/device ${ROOT}/server ${ROOT}/media ${ROOT}/foundation/serialization)
