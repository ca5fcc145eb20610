// "TVX32CodecMPEG4.dll": MPEG-4 Part 2 encoder and decoder over libavcodec with the entry points of
// UCodecLibraryAPI.h. Every I-picture carries its own sequence headers.

#include "UAVEntryPoints.h"
#include "UCodecExport.h"

using namespace roamlens::codecs;

namespace {
// Every export below passes this kind, or a handle made with it, to the shared functions of
// UAVEntryPoints.h.
constexpr TAVCodecKind Kind = TAVCodecKind::MPEG4;
}

// This library's own version numbers.
TVX_EXPORT int32_t GetMajorVersion() { return 1; }
TVX_EXPORT int32_t GetMinorVersion() { return 1; }
TVX_EXPORT int32_t GetBugfixVersion() { return 0; }

// The handle returned here is what the other encoder exports take.
TVX_EXPORT void* MPEG4CreateEncoder() { return CreateEncoder(Kind); }
TVX_EXPORT void MPEG4FreeEncoder(void* encoder) { FreeEncoder(encoder); }
TVX_EXPORT int32_t MPEG4SetGeneralEncodingParameters(void* encoder, TVXEncodingParameters parameters) {
  return SetGeneralEncodingParameters(encoder, parameters);
}
// These forward their arguments unchanged; results and failure values are those of the shared
// functions.
TVX_EXPORT int32_t MPEG4EncodeData(void* encoder, const void* bits, int32_t imageSize, int32_t* len) {
  return EncodeData(encoder, bits, imageSize, len);
}
TVX_EXPORT int32_t MPEG4GetEncodedData(void* encoder, void* output, int32_t len, int32_t* pictureType) {
  return GetEncodedData(encoder, output, len, pictureType);
}

// Decoder handles come from here and go to MPEG4DecodeData, MPEG4GetVideoParameters and
// MPEG4FreeDecoder.
TVX_EXPORT void* MPEG4CreateDecoder() { return CreateDecoder(Kind); }
TVX_EXPORT void MPEG4FreeDecoder(void* decoder) { FreeDecoder(decoder); }
TVX_EXPORT int32_t MPEG4DecodeData(void* decoder, const void* data, int32_t len, void* output, int32_t outputLen,
                                  int32_t* pictureType) {
  return DecodeData(decoder, data, len, output, outputLen, pictureType);
}
TVX_EXPORT int32_t MPEG4GetVideoParameters(void* decoder, int32_t* width, int32_t* height) {
  return GetVideoParameters(decoder, width, height);
}
