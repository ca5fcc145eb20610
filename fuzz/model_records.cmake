# The I/O device record and the camera connection record decrypt their credentials and read the
# camera's PTZ section, whose module keeps translated default texts: both need the settings layer.
roamlens_fuzz_target(model_records ${CMAKE_CURRENT_SOURCE_DIR}/model_records.cpp
  SOURCES ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/model/UEventCommands.cpp
          ${ROOT}/model/UDeviceDriverTypes.cpp
          ${ROOT}/model/UCamerasLibrary.cpp
          ${ROOT}/model/UTypesProtocolo.cpp
          ${ROOT}/model/UIODevicesLibrary.cpp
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
  INCLUDES ${ROOT}/model ${ROOT}/media ${ROOT}/foundation/serialization ${ROOT}/foundation/protocol
  LIBS fuzz_foundation_settings)
