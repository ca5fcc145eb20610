# The camera record reads its credentials through the configuration cipher and its defaults from
# the translated media profile texts, which the model layer brings along.
roamlens_fuzz_target(camera_records ${CMAKE_CURRENT_SOURCE_DIR}/camera_records.cpp
  LIBS fuzz_model)
