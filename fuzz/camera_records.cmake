# The camera record reads its credentials through the configuration cipher and its defaults through
# the translated media profile texts, so those modules (and what they stand on) come along.
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
roamlens_fuzz_target(camera_records ${CMAKE_CURRENT_SOURCE_DIR}/camera_records.cpp
  SOURCES ${ROOT}/model/UCamerasLibrary.cpp
          ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/model/UEventCommands.cpp
          ${ROOT}/model/UDeviceDriverTypes.cpp
          ${ROOT}/media/UTypes.cpp
          ${ROOT}/media/UMediaProfilesLibrary.cpp
          ${ROOT}/media/UVideoProfilesLibrary.cpp
          ${ROOT}/foundation/crypto/UFuncoesCrypt.cpp
          ${ROOT}/foundation/localization/ULocalization.cpp
          ${ROOT}/foundation/localization/ULocalizationResources.cpp
          ${ROOT}/foundation/localization/UTraducao.cpp
          ${ROOT}/foundation/config/UTConfig.cpp
          ${ROOT}/foundation/config/UIniFile.cpp
          ${ROOT}/foundation/config/UFileSystem.cpp
          ${ROOT}/foundation/config/ULibraryLoader.cpp
          ${ROOT}/foundation/config/UMemoryReferenceStream.cpp
          ${ROOT}/platform/registry/URegistry.cpp
          ${ROOT}/foundation/protocol/UCommunicationLibrary.cpp
          ${ROOT}/foundation/protocol/URegistrationCommands.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/model ${ROOT}/media ${ROOT}/foundation/crypto ${ROOT}/foundation/localization
           ${ROOT}/foundation/config ${ROOT}/platform/registry ${ROOT}/foundation/protocol
           ${ROOT}/foundation/serialization
  LIBS SQLite::SQLite3 PkgConfig::FUZZ_CRYPTOPP ${CMAKE_DL_LIBS})
