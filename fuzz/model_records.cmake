# The I/O device record and the camera connection record decrypt their credentials and read the
# camera's PTZ section, whose module keeps translated default texts: the model layer brings both.
roamlens_fuzz_target(model_records ${CMAKE_CURRENT_SOURCE_DIR}/model_records.cpp
  LIBS fuzz_model)
