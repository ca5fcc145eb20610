roamlens_fuzz_target(vocabulary_commands ${CMAKE_CURRENT_SOURCE_DIR}/vocabulary_commands.cpp
  LIBS fuzz_vocabulary)
