/*
 * Builds a video profile's packed text from three prefixed items: the resolution as given, then
 * the quality and quality mode as decimal numbers.
 */
#include "UVideoProfilesLibrary.h"

#include "UPackedStrings.h"

namespace roamlens {

namespace {
constexpr const char* ResolutionPrefix = "RES:";
constexpr const char* QualityPrefix = "TXQ:";
constexpr const char* QualityModePrefix = "TQM:";
}  // namespace

TVideoProfileRawData MakeVideoProfileText(std::string_view Resolution, int32_t Quality, uint8_t QualityMode) {
  return PackStrings({ResolutionPrefix + std::string(Resolution), QualityPrefix + std::to_string(Quality),
                      QualityModePrefix + std::to_string(QualityMode)});
}

}  // namespace roamlens
