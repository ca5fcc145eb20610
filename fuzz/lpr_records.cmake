# The administration records carry event actions, camera connection data, playback snapshots and
# the engine configuration, whose modules pull in the camera, media-profile and settings layers.
find_package(JPEG REQUIRED)
roamlens_fuzz_target(lpr_records ${CMAKE_CURRENT_SOURCE_DIR}/lpr_records.cpp
  SOURCES ${ROOT}/lpr/ULPRTypes.cpp
          ${ROOT}/lpr/ULPRData.cpp
          ${ROOT}/lpr/ULPRLibrary.cpp
          ${ROOT}/lpr/ULPRLibrary.OpenALPR.cpp
          ${ROOT}/lpr/ULPRBridgeLibrary.cpp
          ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/model/UEventCommands.cpp
          ${ROOT}/model/UTypesProtocolo.cpp
          ${ROOT}/model/UCamerasLibrary.cpp
          ${ROOT}/model/UDeviceDriverTypes.cpp
          ${ROOT}/media/UVideoEncoding.cpp
          ${ROOT}/media/UNativeLibraries.cpp
          ${ROOT}/media/UTypes.cpp
          ${ROOT}/media/UMediaProfilesLibrary.cpp
          ${ROOT}/media/UVideoProfilesLibrary.cpp
          ${ROOT}/vocabulary/UPlaybackLibrary.cpp
          ${ROOT}/foundation/protocol/UCommunicationLibrary.cpp
          ${ROOT}/foundation/protocol/URegistrationCommands.cpp
          ${ROOT}/lpr/ULPRNetworkCommands.cpp
          ${ROOT}/vocabulary/UServerInfoLibrary.cpp
          ${ROOT}/foundation/protocol/UCommandFrames.cpp
          ${ROOT}/foundation/net/USSLVersionMethod.cpp
          ${ROOT}/foundation/net/UTCPIPConfig.cpp
          ${ROOT}/platform/imaging/UFastDIB.cpp
          ${ROOT}/platform/imaging/UJPEGImage.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/URecordDiff.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/lpr ${ROOT}/media ${ROOT}/platform/imaging ${ROOT}/foundation/net
           ${ROOT}/foundation/serialization ${ROOT}/foundation/protocol ${ROOT}/model ${ROOT}/vocabulary
           ${ROOT}/platform/codecs/api ${ROOT}/foundation/threading ${ROOT}/foundation/config
           ${ROOT}/foundation/localization
  LIBS JPEG::JPEG fuzz_foundation_settings)
