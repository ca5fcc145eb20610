# The VCACore configuration carries event actions (with the older alarm-action text), names the default
# object classes through the translation table of the settings layer, and takes the zone style of the
# analytics records (whose header names the licence-plate records).
roamlens_fuzz_target(analytics_vcacore_blocks ${CMAKE_CURRENT_SOURCE_DIR}/analytics_vcacore_blocks.cpp
  SOURCES ${ROOT}/analytics/UAnalyticsEngineBlocks.cpp
          ${ROOT}/analytics/UAnalyticsVCASections.cpp
          ${ROOT}/analytics/UAnalyticsConfigurationDataVCACore.cpp
          ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/analytics ${ROOT}/lpr ${ROOT}/model ${ROOT}/platform/imaging ${ROOT}/foundation/serialization
  LIBS fuzz_foundation_settings)
