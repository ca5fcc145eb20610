# The administration records carry event actions, camera connection data, playback snapshots and
# the engine configuration: the whole LPR layer with the camera, media-profile and settings layers.
roamlens_fuzz_target(lpr_records ${CMAKE_CURRENT_SOURCE_DIR}/lpr_records.cpp
  LIBS fuzz_lpr)
