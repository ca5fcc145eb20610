find_package(JPEG REQUIRED)
roamlens_fuzz_target(lpr_records ${CMAKE_CURRENT_SOURCE_DIR}/lpr_records.cpp
  SOURCES ${ROOT}/lpr/ULPRTypes.cpp
          ${ROOT}/lpr/ULPRData.cpp
          ${ROOT}/foundation/net/USSLVersionMethod.cpp
          ${ROOT}/platform/imaging/UFastDIB.cpp
          ${ROOT}/platform/imaging/UJPEGImage.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/lpr ${ROOT}/media ${ROOT}/platform/imaging ${ROOT}/foundation/net
           ${ROOT}/foundation/serialization
  LIBS JPEG::JPEG)
