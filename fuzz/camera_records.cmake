# The camera record reads its credentials through the configuration cipher and its defaults from
# the translated media profile texts, so those modules come along.
roamlens_fuzz_target(camera_records ${CMAKE_CURRENT_SOURCE_DIR}/camera_records.cpp
  SOURCES ${ROOT}/model/UCamerasLibrary.cpp
          ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/model/UEventCommands.cpp
          ${ROOT}/model/UDeviceDriverTypes.cpp
          ${ROOT}/media/UTypes.cpp
          ${ROOT}/media/UMediaProfilesLibrary.cpp
          ${ROOT}/media/UVideoProfilesLibrary.cpp
          ${ROOT}/foundation/protocol/UCommunicationLibrary.cpp
          ${ROOT}/foundation/protocol/URegistrationCommands.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/model ${ROOT}/media ${ROOT}/foundation/crypto ${ROOT}/foundation/protocol
           ${ROOT}/foundation/serialization
  LIBS fuzz_foundation_settings)
