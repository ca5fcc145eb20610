find_package(JPEG REQUIRED)
# The processing-server commands carry the LPR engine configuration, whose image section holds a
# crop record of the video encoders' module; that module brings the codec loader, so the target
# keeps the crop's two codec functions to itself (see lpr_records.cpp).
roamlens_fuzz_target(lpr_records ${CMAKE_CURRENT_SOURCE_DIR}/lpr_records.cpp
  SOURCES ${ROOT}/lpr/ULPRTypes.cpp
          ${ROOT}/lpr/ULPRData.cpp
          ${ROOT}/lpr/ULPRNetworkCommands.cpp
          ${ROOT}/lpr/ULPRLibrary.cpp
          ${ROOT}/lpr/ULPRLibrary.OpenALPR.cpp
          ${ROOT}/vocabulary/UServerInfoLibrary.cpp
          ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/model/UEventCommands.cpp
          ${ROOT}/model/UDeviceDriverTypes.cpp
          ${ROOT}/foundation/protocol/UCommunicationLibrary.cpp
          ${ROOT}/foundation/protocol/URegistrationCommands.cpp
          ${ROOT}/foundation/protocol/UCommandFrames.cpp
          ${ROOT}/foundation/serialization/URecordDiff.cpp
          ${ROOT}/foundation/net/USSLVersionMethod.cpp
          ${ROOT}/platform/imaging/UFastDIB.cpp
          ${ROOT}/platform/imaging/UJPEGImage.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/lpr ${ROOT}/media ${ROOT}/platform/imaging ${ROOT}/foundation/net
           ${ROOT}/foundation/serialization ${ROOT}/foundation/protocol ${ROOT}/vocabulary ${ROOT}/model
  LIBS JPEG::JPEG fuzz_foundation_settings)
