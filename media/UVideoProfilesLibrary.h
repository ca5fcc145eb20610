#pragma once
// The text form of a video profile: resolution, quality and quality mode as a packed string list.

#include <cstdint>
#include <string>
#include <string_view>

#include "UTypes.h"

namespace roamlens {

// "RES:" + resolution, "TXQ:" + quality, "TQM:" + quality mode, packed.
TVideoProfileRawData MakeVideoProfileText(std::string_view Resolution, int32_t Quality, uint8_t QualityMode);

}  // namespace roamlens
