# The analytics objects, properties, counters, zones and events.
roamlens_fuzz_target(analytics_records ${CMAKE_CURRENT_SOURCE_DIR}/analytics_records.cpp
  LIBS fuzz_analytics)
