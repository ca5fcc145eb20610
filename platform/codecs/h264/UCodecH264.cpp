// "TVX32CodecH264.dll": H.264 encoder and decoder over libavcodec with the entry points of
// UCodecLibraryAPI.h. Coded pictures are Annex B byte streams; every I-picture repeats its parameter sets.

#include "UAVEntryPoints.h"
#include "UCodecExport.h"

using namespace roamlens::codecs;

namespace {
// Fixes every entry point below to H.264; the encoder is libx264 when libavcodec has it.
constexpr TAVCodecKind Kind = TAVCodecKind::H264;
}

// These three functions give the parts of the library's version, 1.1.0.
TVX_EXPORT int32_t GetMajorVersion() { return 1; }
TVX_EXPORT int32_t GetMinorVersion() { return 1; }
TVX_EXPORT int32_t GetBugfixVersion() { return 0; }

// Null when the allocation fails; the handle must be released with H264FreeEncoder.
TVX_EXPORT void* H264CreateEncoder() { return CreateEncoder(Kind); }
TVX_EXPORT void H264FreeEncoder(void* encoder) { FreeEncoder(encoder); }
// The parameters arrive by value across the C boundary and are forwarded by reference.
TVX_EXPORT int32_t H264SetGeneralEncodingParameters(void* encoder, TVXEncodingParameters parameters) {
  return SetGeneralEncodingParameters(encoder, parameters);
}
TVX_EXPORT int32_t H264EncodeData(void* encoder, const void* bits, int32_t imageSize, int32_t* len) {
  return EncodeData(encoder, bits, imageSize, len);
}
TVX_EXPORT int32_t H264GetEncodedData(void* encoder, void* output, int32_t len, int32_t* pictureType) {
  return GetEncodedData(encoder, output, len, pictureType);
}

// Null also when libavcodec cannot open an H.264 decoder.
TVX_EXPORT void* H264CreateDecoder() { return CreateDecoder(Kind); }
TVX_EXPORT void H264FreeDecoder(void* decoder) { FreeDecoder(decoder); }
// A null handle gives TVX_DECODE_BAD_ARGUMENT; the other results are the TVX_DECODE_* values.
TVX_EXPORT int32_t H264DecodeData(void* decoder, const void* data, int32_t len, void* output, int32_t outputLen,
                                  int32_t* pictureType) {
  return DecodeData(decoder, data, len, output, outputLen, pictureType);
}
TVX_EXPORT int32_t H264GetVideoParameters(void* decoder, int32_t* width, int32_t* height) {
  return GetVideoParameters(decoder, width, height);
}
// Speeds 0, 1 and 2 map to libavcodec's skip levels; any other speed returns 0.
TVX_EXPORT int32_t H264ChangeVideoDecodingSpeed(void* decoder, int32_t speed) {
  return ChangeVideoDecodingSpeed(decoder, speed);
}
