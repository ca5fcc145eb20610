# The VCACore engine configuration records, read through the engine-block rules.
roamlens_fuzz_target(analytics_vcacore_blocks ${CMAKE_CURRENT_SOURCE_DIR}/analytics_vcacore_blocks.cpp
  LIBS fuzz_analytics)
