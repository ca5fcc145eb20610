#pragma once
// Media frame descriptors and frame-type codes: what every buffer, codec and streaming path speaks.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UEnumNames.h"

namespace roamlens {

ROAMLENS_ENUM(TMediaKind, mkVideo, mkAudio, mkMetadata)

enum class TVideoCompressionType : uint8_t {
  vcNone = 0,
  vcJPEG = 1,
  vcJPEG2000 = 2,
  vcMPEG4 = 3,
  vcH263 = 4,
  vcH264 = 5,
  vcH265 = 6,
  vcMxPEG = 7
};

inline constexpr std::string_view TVideoCompressionTypeMemberNames[] = {
    "vcNone", "vcJPEG", "vcJPEG2000", "vcMPEG4", "vcH263", "vcH264", "vcH265", "vcMxPEG"};
constexpr std::span<const std::string_view> EnumNames(TVideoCompressionType) {
  return TVideoCompressionTypeMemberNames;
}

// Frame-type codes are plain 16-bit numbers; the values below are the ones the system gives names to.
using TVideoFrameType = uint16_t;
using TAudioFrameType = uint16_t;
using TMetadataFrameType = uint16_t;
using TVideoFrameTypeSet = std::vector<TVideoFrameType>;

namespace VideoFrameTypes {
constexpr TVideoFrameType None = 0;
constexpr TVideoFrameType JPEG = 1;
constexpr TVideoFrameType JPEG2000 = 2;
constexpr TVideoFrameType JPEGVariant2 = 10;
constexpr TVideoFrameType JPEGVariant3 = 11;
constexpr TVideoFrameType MPEG4InitI = 100;
constexpr TVideoFrameType MPEG4I = 101;
constexpr TVideoFrameType MPEG4P = 102;
constexpr TVideoFrameType MPEG4B = 103;
constexpr TVideoFrameType H263I = 200;
constexpr TVideoFrameType H263P = 201;
constexpr TVideoFrameType H263PB = 202;
constexpr TVideoFrameType H263B = 203;
constexpr TVideoFrameType H263EI = 204;
constexpr TVideoFrameType H263EP = 205;
constexpr TVideoFrameType H264I = 300;
constexpr TVideoFrameType H264P = 301;
constexpr TVideoFrameType H264B = 302;
constexpr TVideoFrameType H265I = 400;
constexpr TVideoFrameType H265P = 401;
constexpr TVideoFrameType H265B = 402;
constexpr TVideoFrameType MxPEGKey = 500;
constexpr TVideoFrameType MxPEGDelta = 501;
}  // namespace VideoFrameTypes

namespace AudioFrameTypes {
constexpr TAudioFrameType PCM = 1;
constexpr TAudioFrameType G711A = 100;
constexpr TAudioFrameType G711B = 101;
constexpr TAudioFrameType G726_16_AAL2 = 400;
constexpr TAudioFrameType G726_40_AAL2 = 403;
constexpr TAudioFrameType G726_16_BE = 404;
constexpr TAudioFrameType G726_40_BE = 407;
constexpr TAudioFrameType AACOwn = 800;
constexpr TAudioFrameType AAC = 801;
}  // namespace AudioFrameTypes

// A picture or an encoded video frame. Does not own its payload.
struct TVideoFrame {
  const void* Data = nullptr;
  int32_t Len = 0;
  TDateTime Timestamp{-1.0};
  TVideoFrameType FrameType = 0;

  void Clear() { *this = TVideoFrame{}; }
};

// The audio and metadata paths use the same four fields.
using TAudioFrame = TVideoFrame;
using TMetadataFrame = TVideoFrame;

// The descriptor that all buffers and the fan-out carry. Does not own its payload.
// The 16-bit frame-type views are the low half of RawFrameType; setting one keeps the high half.
struct TMediaFrame {
  const void* Data = nullptr;
  int32_t Len = 0;
  TDateTime Timestamp{-1.0};
  TMediaKind MediaKind = TMediaKind::mkVideo;
  int32_t RawFrameType = 0;

  uint16_t LowFrameType() const { return static_cast<uint16_t>(static_cast<uint32_t>(RawFrameType) & 0xFFFFu); }
  void SetLowFrameType(uint16_t value) {
    RawFrameType = static_cast<int32_t>((static_cast<uint32_t>(RawFrameType) & 0xFFFF0000u) | value);
  }
  TVideoFrameType VideoFrameType() const { return LowFrameType(); }
  TAudioFrameType AudioFrameType() const { return LowFrameType(); }
  TMetadataFrameType MetadataFrameType() const { return LowFrameType(); }
  void SetVideoFrameType(TVideoFrameType t) { SetLowFrameType(t); }
  void SetAudioFrameType(TAudioFrameType t) { SetLowFrameType(t); }
  void SetMetadataFrameType(TMetadataFrameType t) { SetLowFrameType(t); }

  // Empties the descriptor; RawFrameType is left as it was. An empty frame has Data == nullptr.
  void Clear() {
    Data = nullptr;
    Len = 0;
    Timestamp = TDateTime(-1.0);
    MediaKind = TMediaKind::mkVideo;
  }
  TMediaFrame FromVideoFrame(const TVideoFrame& videoFrame) {
    Data = videoFrame.Data;
    Len = videoFrame.Len;
    Timestamp = videoFrame.Timestamp;
    MediaKind = TMediaKind::mkVideo;
    SetVideoFrameType(videoFrame.FrameType);
    return *this;
  }
  static TMediaFrame Create(const TVideoFrame& videoFrame) {
    TMediaFrame frame;
    return frame.FromVideoFrame(videoFrame);
  }
  // False, with `videoFrame` untouched, unless this is a video frame.
  bool ToVideoFrame(TVideoFrame& videoFrame) const {
    if (MediaKind != TMediaKind::mkVideo) return false;
    videoFrame.Data = Data;
    videoFrame.Len = Len;
    videoFrame.Timestamp = Timestamp;
    videoFrame.FrameType = VideoFrameType();
    return true;
  }
};

// True for the frame types a decoder can start from: 1, 10, 11, 100, 200, 300, 400 and 500.
bool IsInitFrameType(TVideoFrameType frameType);

// Audio compression codes: 1 linear PCM, 2 G.711, 5 G.726, 9 AAC, 0 anything else.
uint8_t AudioFrameTypeToCompression(TAudioFrameType frameType);

// ---- Media profiles ----------------------------------------------------------------------------

// A video profile text (see MakeVideoProfileText).
using TVideoProfileRawData = std::string;

struct TMediaProfileVideoData {
  TVideoCompressionType Compression = TVideoCompressionType::vcNone;
  TVideoProfileRawData Profile;
  ROAMLENS_FIELDS(Compression, Profile)
};

struct TMediaProfileAudioData {
  bool Activate = false;
  ROAMLENS_FIELDS(Activate)
};

// One media profile of a camera: which compression, which video settings, whether audio is on.
struct TMediaProfileData {
  std::string Name;
  std::string Description;
  TMediaProfileVideoData Video;
  TMediaProfileAudioData Audio;

  void SetDefaults() { *this = TMediaProfileData{}; }
  ROAMLENS_FIELDS(Name, Description, Video, Audio)
};

struct TMediaProfilesList {
  std::vector<TMediaProfileData> Profiles;
};

extern const char* const KDefaultRecordingProfileNameID;  // "IDS_16000"
extern const char* const KDefaultLiveProfileNameID;       // "IDS_16002"

// The names of the two default profiles in the active language; before any language is activated
// they are the untranslated identifiers "IDS_16000" and "IDS_16002". Copies, safe on any thread.
std::string DefaultRecordingProfileName();
std::string DefaultLiveProfileName();
// The language-change procedure that translates the two names again.
void UpdateDefaultProfileNames();
// Subscribes UpdateDefaultProfileNames to language changes (called at once when a language is
// already active). Run before the server loads the language.
void RegisterMediaTypesStartup();
void UnregisterMediaTypesStartup();

}  // namespace roamlens
