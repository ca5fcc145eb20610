#pragma once
// MIME type names of video frame types and audio formats, as multipart HTTP parts carry them.

#include <atomic>
#include <cstdint>
#include <string>

#include "UTypes.h"

namespace roamlens {

// The G.726 byte-order option: when true, G.726 frames of both packing orders carry the big-endian
// names. True from process start; the audio module's start-up sets it from the registry.
extern std::atomic<bool> ReinterpretMIMEAsBigEndian;

inline constexpr const char* MimeOctetStream = "application/octet-stream";

// Maps frame types to MIME texts; class methods only.
class TMediaMIME {
public:
  TMediaMIME() = delete;

  // The subtype text of a video frame type ("jpeg", "h.264/I-Frame", ...), without a top-level type.
  static std::string GetVideoFrameMimeType(TVideoFrameType FrameType);
  static std::string GetAudioFrameMimeType(TAudioFrameType FrameType);
};

}  // namespace roamlens
