#pragma once
// The C entry points of the codec libraries that the program loads by name from its folder at run
// time. The libraries and their callers both build from this header, so the two sides cannot drift.
//
// Pictures handed to and returned by the libraries use one layout (TVX_PICTURE_BGR24_DIB): three bytes
// per pixel in blue, green, red order, rows from top to bottom, each row padded to a multiple of four
// bytes (the row layout of a 24-bit device-independent bitmap). TVXPictureStride gives the row size.
//
// Booleans cross the boundary as int32_t (0 false, anything else true). Handles are opaque pointers;
// a null handle is accepted everywhere and refused (false, an error status, or nothing to do).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TVX_PICTURE_BGR24_DIB 1

// Picture types reported by encoders and decoders.
#define TVX_PICTURE_TYPE_NONE 0
#define TVX_PICTURE_TYPE_I 1
#define TVX_PICTURE_TYPE_P 2
#define TVX_PICTURE_TYPE_B 3

// Results of the video EncodeData entry points.
#define TVX_ENCODE_OK 0
#define TVX_ENCODE_BAD_ARGUMENT (-1)
#define TVX_ENCODE_NOT_INITIALIZED (-2)
#define TVX_ENCODE_CODEC_FAILED (-3)

// Results of the video DecodeData entry points.
#define TVX_DECODE_PICTURE 0         // a picture was written to the output
#define TVX_DECODE_NEED_MORE_DATA 1  // the data was taken; no picture is ready yet
#define TVX_DECODE_NEED_BUFFER 2     // a picture is held: call again with a large enough output and no data
#define TVX_DECODE_BAD_ARGUMENT (-1)
#define TVX_DECODE_FAILED (-2)

// Rate control values of TVXEncodingParameters.RateControl.
#define TVX_RATE_CONTROL_QUALITY 0
#define TVX_RATE_CONTROL_BITRATE 1

// The general encoding parameters, passed by value.
typedef struct TVXEncodingParameters {
  int32_t Width;
  int32_t Height;
  int32_t FrameRate;    // frames per second
  int32_t RateControl;  // TVX_RATE_CONTROL_*
  int32_t Bitrate;      // bits per second, for TVX_RATE_CONTROL_BITRATE
  int32_t Quality;      // 1 (smallest) to 100 (best), for TVX_RATE_CONTROL_QUALITY
  int32_t IDistance;    // pictures from one I-picture to the next
} TVXEncodingParameters;

// Row size in bytes of a TVX_PICTURE_BGR24_DIB picture of the given width.
static inline int64_t TVXPictureStride(int32_t width) { return (((int64_t)width * 3 + 3) / 4) * 4; }

// Every library: its version.
typedef int32_t (*TVXGetVersionProc)(void);

// "TVX32CodecJPEG.dll"
typedef void* (*TJPEGCreateEncoderProc)(void);
typedef void (*TJPEGFreeEncoderProc)(void* encoder);
// Encodes one picture of `format` layout. `*len` holds the room at `output` on entry and the JPEG size
// on success; nothing is ever written past the room given. False when the room is too small.
typedef int32_t (*TJPEGEncodeProc)(void* encoder, const void* bits, int32_t width, int32_t height, int32_t format,
                                   int32_t quality, void* output, int32_t* len);
typedef void* (*TJPEGCreateDecoderProc)(void);
typedef void (*TJPEGFreeDecoderProc)(void* decoder);
// Reads the picture size from a JPEG's header.
typedef int32_t (*TJPEGReadProc)(void* decoder, const void* data, int32_t len, int32_t* width, int32_t* height);
// Decodes a JPEG into `output` (`outputLen` bytes of room) in `format` layout; false when it does not fit.
typedef int32_t (*TJPEGDecodeProc)(void* decoder, const void* data, int32_t len, void* output, int32_t outputLen,
                                   int32_t format, int32_t* width, int32_t* height);

// "TVX32CodecH264.dll" and "TVX32CodecMPEG4.dll" (H264... and MPEG4... entry points share these shapes).
typedef void* (*TVideoCreateEncoderProc)(void);
typedef void (*TVideoFreeEncoderProc)(void* encoder);
typedef int32_t (*TVideoSetGeneralEncodingParametersProc)(void* encoder, TVXEncodingParameters parameters);
// Encodes one picture (the encoder's Width x Height in TVX_PICTURE_BGR24_DIB layout, `imageSize` bytes).
// `*len` holds the caller's room on entry and the coded size on return; TVX_ENCODE_OK or an error.
typedef int32_t (*TVideoEncodeDataProc)(void* encoder, const void* bits, int32_t imageSize, int32_t* len);
// Copies the picture coded last into `output` when `len` bytes suffice; `*pictureType` is TVX_PICTURE_TYPE_*.
typedef int32_t (*TVideoGetEncodedDataProc)(void* encoder, void* output, int32_t len, int32_t* pictureType);
typedef void* (*TVideoCreateDecoderProc)(void);
typedef void (*TVideoFreeDecoderProc)(void* decoder);
// Decodes one coded picture into `output` (TVX_PICTURE_BGR24_DIB, `outputLen` bytes of room); see the
// TVX_DECODE_* results. `*pictureType` receives the decoded picture's type.
typedef int32_t (*TVideoDecodeDataProc)(void* decoder, const void* data, int32_t len, void* output,
                                        int32_t outputLen, int32_t* pictureType);
// The size of the pictures decoded last; false before the first one.
typedef int32_t (*TVideoGetVideoParametersProc)(void* decoder, int32_t* width, int32_t* height);
// 0 decodes every picture, 1 skips pictures nothing refers to, 2 decodes I-pictures only.
typedef int32_t (*TVideoChangeVideoDecodingSpeedProc)(void* decoder, int32_t speed);

#ifdef __cplusplus
}
#endif
