#pragma once
// Bodies of the encoder and decoder entry points that the H.264 and MPEG-4 libraries export under their
// own names: a null or unknown handle is refused, and nothing thrown crosses the C boundary.

#include <new>

#include "UAVVideoCodec.h"

namespace roamlens::codecs {

inline void* CreateEncoder(TAVCodecKind kind) noexcept { return new (std::nothrow) TAVVideoEncoder(kind); }

inline void FreeEncoder(void* handle) noexcept { delete static_cast<TAVVideoEncoder*>(handle); }

inline int32_t SetGeneralEncodingParameters(void* handle, const TVXEncodingParameters& parameters) noexcept {
  if (handle == nullptr) return 0;
  try {
    return static_cast<TAVVideoEncoder*>(handle)->SetParameters(parameters) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

inline int32_t EncodeData(void* handle, const void* bits, int32_t imageSize, int32_t* len) noexcept {
  if (handle == nullptr) return TVX_ENCODE_NOT_INITIALIZED;
  try {
    return static_cast<TAVVideoEncoder*>(handle)->EncodeData(bits, imageSize, len);
  } catch (...) {
    return TVX_ENCODE_CODEC_FAILED;
  }
}

inline int32_t GetEncodedData(void* handle, void* output, int32_t len, int32_t* pictureType) noexcept {
  if (handle == nullptr) return 0;
  return static_cast<const TAVVideoEncoder*>(handle)->GetEncodedData(output, len, pictureType) ? 1 : 0;
}

// A decoder whose codec could not be opened is not handed out.
inline void* CreateDecoder(TAVCodecKind kind) noexcept {
  auto* decoder = new (std::nothrow) TAVVideoDecoder(kind);
  if (decoder != nullptr && !decoder->Ready()) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

inline void FreeDecoder(void* handle) noexcept { delete static_cast<TAVVideoDecoder*>(handle); }

inline int32_t DecodeData(void* handle, const void* data, int32_t len, void* output, int32_t outputLen,
                          int32_t* pictureType) noexcept {
  if (handle == nullptr) return TVX_DECODE_BAD_ARGUMENT;
  return static_cast<TAVVideoDecoder*>(handle)->DecodeData(data, len, output, outputLen, pictureType);
}

inline int32_t GetVideoParameters(void* handle, int32_t* width, int32_t* height) noexcept {
  if (handle == nullptr) return 0;
  return static_cast<const TAVVideoDecoder*>(handle)->GetVideoParameters(width, height) ? 1 : 0;
}

inline int32_t ChangeVideoDecodingSpeed(void* handle, int32_t speed) noexcept {
  if (handle == nullptr) return 0;
  return static_cast<TAVVideoDecoder*>(handle)->ChangeDecodingSpeed(speed) ? 1 : 0;
}

}  // namespace roamlens::codecs
