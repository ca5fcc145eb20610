roamlens_fuzz_target(vocabulary_commands ${CMAKE_CURRENT_SOURCE_DIR}/vocabulary_commands.cpp
  SOURCES ${ROOT}/vocabulary/UServerInfoLibrary.cpp
          ${ROOT}/vocabulary/USystemObjectsLibrary.cpp
          ${ROOT}/vocabulary/UAudioLibrary.cpp
          ${ROOT}/vocabulary/URelayLibrary.cpp
          ${ROOT}/vocabulary/UAuditLibrary.cpp
          ${ROOT}/vocabulary/UBookmarkLibrary.cpp
          ${ROOT}/vocabulary/UUsersLibrary.cpp
          ${ROOT}/vocabulary/UPlaybackLibrary.cpp
          ${ROOT}/foundation/protocol/URegistrationCommands.cpp
          ${ROOT}/foundation/protocol/UCommunicationLibrary.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/vocabulary ${ROOT}/model ${ROOT}/media ${ROOT}/foundation/protocol ${ROOT}/foundation/serialization
           ${ROOT}/foundation/config ${ROOT}/platform/registry)
