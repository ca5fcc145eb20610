#pragma once
// The translated messages media drivers give about a camera's configuration (what the device
// cannot do, what was configured, what to watch out for). The table follows the active language:
// it is rebuilt on every change of language and read by any thread as a copy.

#include <cstdint>
#include <string>
#include <vector>

#include "UEnumNames.h"

namespace roamlens {

ROAMLENS_ENUM(TMediaDriverMessageType, cmtInfo, cmtAttention)

ROAMLENS_ENUM(TMediaDriverMessageID, midNone, midNotSupFrameRateResolutionImageQuality,
              midConfigFrameRateResolutionImageQuality, midObsFrameRateResolutionImageQuality,
              midNotSupResolutionImageQuality, midConfigResolutionImageQuality, midObsResolutionImageQuality,
              midNotSupHTTPPushFrameRateResolutionImageQuality, midFrameRateLimiter, midNotSupFrameRate,
              midObsFrameRate, midNotSupImageQuality, midConfigImageQuality, midObsImageQuality,
              midNotSupFrameRateImageQuality, midConfigFrameRateImageQuality, midObsFrameRateImageQuality,
              midNotSupResolution, midConfigResolution, midObsResolution, midMPEG4Compliant, midConfigMJPEG,
              midConfigMPEG4, midConfigH264, midConfigH265, midNotSupNativeMJPEG, midStreamMethodTCP,
              midDisableRTSP, midEnableRTSP, midDisableHTTPTransport)

struct TMediaDriverMessage {
  TMediaDriverMessageID ID = TMediaDriverMessageID::midNone;
  TMediaDriverMessageType MsgType = TMediaDriverMessageType::cmtInfo;
  std::string Msg;
};

// Every message but midNone, in identifier order.
constexpr size_t MediaDriverMessageCount = 29;

// The table as it stands: empty until the first language is active.
std::vector<TMediaDriverMessage> GetMediaDriverMessages();
// Rebuilds the table in the active language (the module's language procedure).
void UpdateMediaDriverMessages();
// Subscribes UpdateMediaDriverMessages to language changes (building the table at once when a
// language is active already); part of the program's start-up registration, before the language
// is loaded.
void RegisterMediaDriverMessagesStartup();

}  // namespace roamlens
