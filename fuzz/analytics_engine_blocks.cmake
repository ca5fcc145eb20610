# The engine configuration records carry event actions (with the older alarm-action text) and name
# the default object classes through the translation table of the settings layer.
roamlens_fuzz_target(analytics_engine_blocks ${CMAKE_CURRENT_SOURCE_DIR}/analytics_engine_blocks.cpp
  SOURCES ${ROOT}/analytics/UAnalyticsEngineBlocks.cpp
          ${ROOT}/analytics/UAnalyticsVCASections.cpp
          ${ROOT}/analytics/UAnalyticsConfigurationDataTelvaris.cpp
  INCLUDES ${ROOT}/analytics ${ROOT}/platform/imaging
  LIBS fuzz_model)
