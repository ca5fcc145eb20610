# The engine configuration records carry event actions (with the older alarm-action text) and name
# the default object classes through the translation table of the settings layer. The VCA zones take
# their style from the analytics types, whose header stands on the licence-plate records.
roamlens_fuzz_target(analytics_engine_blocks ${CMAKE_CURRENT_SOURCE_DIR}/analytics_engine_blocks.cpp
  SOURCES ${ROOT}/analytics/UAnalyticsEngineBlocks.cpp
          ${ROOT}/analytics/UAnalyticsVCASections.cpp
          ${ROOT}/analytics/UAnalyticsConfigurationDataTelvaris.cpp
          ${ROOT}/analytics/UAnalyticsConfigurationDataVCA.cpp
          ${ROOT}/analytics/UAnalyticsConfigurationDataVCACore.cpp
          ${ROOT}/analytics/UAnalyticsEngine.cpp
          ${ROOT}/analytics/UTAnalyticsEngineVCA.cpp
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
