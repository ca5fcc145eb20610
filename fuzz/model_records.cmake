# The I/O device record and the camera connection record decrypt their credentials and read the
# camera's PTZ section: the configuration key store, the registry stand-in behind it and the
# localization of the camera module's default texts come along.
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)

roamlens_fuzz_target(model_records ${CMAKE_CURRENT_SOURCE_DIR}/model_records.cpp
  SOURCES ${ROOT}/model/UEventsLibrary.cpp
          ${ROOT}/model/UEventActions.cpp
          ${ROOT}/model/UEventCommands.cpp
          ${ROOT}/model/UDeviceDriverTypes.cpp
          ${ROOT}/model/UCamerasLibrary.cpp
          ${ROOT}/model/UTypesProtocolo.cpp
          ${ROOT}/model/UIODevicesLibrary.cpp
          ${ROOT}/foundation/protocol/UCommunicationLibrary.cpp
          ${ROOT}/foundation/protocol/URegistrationCommands.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
          ${ROOT}/foundation/crypto/UFuncoesCrypt.cpp
          ${ROOT}/foundation/config/UTConfig.cpp
          ${ROOT}/foundation/config/UIniFile.cpp
          ${ROOT}/foundation/config/UFileSystem.cpp
          ${ROOT}/foundation/config/ULibraryLoader.cpp
          ${ROOT}/foundation/localization/ULocalization.cpp
          ${ROOT}/foundation/localization/ULocalizationResources.cpp
          ${ROOT}/foundation/localization/UTraducao.cpp
          ${ROOT}/platform/registry/URegistry.cpp
  INCLUDES ${ROOT}/model ${ROOT}/media ${ROOT}/foundation/serialization ${ROOT}/foundation/protocol
           ${ROOT}/foundation/crypto ${ROOT}/foundation/config ${ROOT}/foundation/localization
           ${ROOT}/platform/registry
  LIBS SQLite::SQLite3 PkgConfig::FUZZ_CRYPTOPP ${CMAKE_DL_LIBS})
