# The engine configuration records of the built-in and VCA engines, read through the engine-block rules,
# and whole engine configurations rebuilt from their engine type.
roamlens_fuzz_target(analytics_engine_blocks ${CMAKE_CURRENT_SOURCE_DIR}/analytics_engine_blocks.cpp
  LIBS fuzz_analytics)
