# The analytics records share the licence-plate geometry codecs, whose module also holds the plate
# picture and with it the JPEG layer, and the event metadata of the event model.
find_package(JPEG REQUIRED)
roamlens_fuzz_target(analytics_records ${CMAKE_CURRENT_SOURCE_DIR}/analytics_records.cpp
  SOURCES ${ROOT}/analytics/UAnalyticsTypes.cpp
          ${ROOT}/lpr/ULPRData.cpp
          ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/media/UVideoEncoding.cpp
          ${ROOT}/media/UNativeLibraries.cpp
          ${ROOT}/media/UTypes.cpp
          ${ROOT}/platform/imaging/UFastDIB.cpp
          ${ROOT}/platform/imaging/UJPEGImage.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
          ${ROOT}/foundation/net/UTCPIPConfig.cpp
  INCLUDES ${ROOT}/analytics ${ROOT}/lpr ${ROOT}/media ${ROOT}/platform/imaging ${ROOT}/foundation/serialization
           ${ROOT}/model ${ROOT}/platform/codecs/api ${ROOT}/foundation/threading ${ROOT}/foundation/config
           ${ROOT}/foundation/localization ${ROOT}/foundation/net
  LIBS JPEG::JPEG fuzz_foundation_settings)
