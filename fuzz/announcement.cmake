roamlens_fuzz_target(announcement ${CMAKE_CURRENT_SOURCE_DIR}/announcement.cpp
  SOURCES ${ROOT}/foundation/announcement/UAnnouncementDatagram.cpp
  INCLUDES ${ROOT}/foundation/announcement)
