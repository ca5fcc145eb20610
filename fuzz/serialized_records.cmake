roamlens_fuzz_target(serialized_records ${CMAKE_CURRENT_SOURCE_DIR}/serialized_records.cpp
  SOURCES ${ROOT}/foundation/serialization/URecordSerialization.cpp
          ${ROOT}/foundation/serialization/USerializableLists.cpp
          ${ROOT}/foundation/serialization/UCommParams.cpp
          ${ROOT}/foundation/serialization/UTUID.cpp
          ${ROOT}/foundation/serialization/ULatLng.cpp
          ${ROOT}/foundation/serialization/UStringArrays.cpp
  INCLUDES ${ROOT}/foundation/serialization)
