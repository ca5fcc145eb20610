#pragma once
// Video encoder and decoder over libavcodec behind the codec libraries' C entry points: one picture in,
// one coded picture out (no B-pictures, no look-ahead), pictures converted by libswscale.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UCodecLibraryAPI.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace roamlens::codecs {

// Which libavcodec codec a library stands on.
enum class TAVCodecKind { H264, MPEG4 };

// The largest picture side either direction accepts; larger sizes are refused, never allocated.
constexpr int32_t MaxPictureSide = 8192;

// Encoder instance behind <X>CreateEncoder; owned by the caller through the C handle.
class TAVVideoEncoder {
public:
  explicit TAVVideoEncoder(TAVCodecKind kind);
  ~TAVVideoEncoder();
  TAVVideoEncoder(const TAVVideoEncoder&) = delete;
  TAVVideoEncoder& operator=(const TAVVideoEncoder&) = delete;

  bool SetParameters(const TVXEncodingParameters& parameters);
  int32_t EncodeData(const void* bits, int32_t imageSize, int32_t* len);
  bool GetEncodedData(void* output, int32_t len, int32_t* pictureType) const;
  // The libavcodec encoder in use, empty before the parameters were accepted.
  const std::string& EncoderName() const { return FEncoderName; }

private:
  void Release();
  void CollectPacket(const AVPacket& packet);

  TAVCodecKind FKind;
  AVCodecContext* FContext = nullptr;
  AVFrame* FFrame = nullptr;
  AVPacket* FPacket = nullptr;
  SwsContext* FScaler = nullptr;
  int32_t FWidth = 0;   // picture size the caller hands in
  int32_t FHeight = 0;
  int64_t FNextPts = 0;
  std::vector<uint8_t> FCoded;
  int32_t FCodedType = TVX_PICTURE_TYPE_NONE;
  std::string FEncoderName;
};

// Decoder instance behind <X>CreateDecoder; owned by the caller through the C handle.
class TAVVideoDecoder {
public:
  explicit TAVVideoDecoder(TAVCodecKind kind);
  ~TAVVideoDecoder();
  TAVVideoDecoder(const TAVVideoDecoder&) = delete;
  TAVVideoDecoder& operator=(const TAVVideoDecoder&) = delete;

  bool Ready() const { return FContext != nullptr; }
  int32_t DecodeData(const void* data, int32_t len, void* output, int32_t outputLen, int32_t* pictureType);
  bool GetVideoParameters(int32_t* width, int32_t* height) const;
  bool ChangeDecodingSpeed(int32_t speed);

private:
  int32_t DeliverHeld(void* output, int32_t outputLen, int32_t* pictureType);

  AVCodecContext* FContext = nullptr;
  AVFrame* FFrame = nullptr;
  AVPacket* FPacket = nullptr;
  SwsContext* FScaler = nullptr;
  bool FHolding = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};

}  // namespace roamlens::codecs
