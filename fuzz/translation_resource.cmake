roamlens_fuzz_target(translation_resource ${CMAKE_CURRENT_SOURCE_DIR}/translation_resource.cpp
  SOURCES ${ROOT}/foundation/localization/ULocalizationResources.cpp
  INCLUDES ${ROOT}/foundation/base ${ROOT}/foundation/localization ${ROOT}/foundation/registry)
