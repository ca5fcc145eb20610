#pragma once
// Turning 24-bit pictures into encoded frames: encoder parameters, the encoder base with its picture
// scaling, the JPEG, MPEG-4 and H.264 encoders over the codec libraries, the program's own JPEG
// encoder, their factory, and the helpers that render and encode still pictures.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UBaseTypes.h"
#include "UEnumNames.h"
#include "UFastDIB.h"
#include "UFieldTable.h"
#include "UJPEGImage.h"
#include "URect.h"
#include "UTBuffer.h"
#include "UTypes.h"

namespace roamlens {

ROAMLENS_ENUM(TVideoEncoderRateControl, rcQuality, rcBitrate)
ROAMLENS_ENUM(TEncodeResult, erError, erLibraryNotLoaded, erNotInitialized, erOK)

// What an encoder is asked to produce.
struct TVideoEncodingParameters {
  int32_t Width = 320;  // below 1: the picture's width
  int32_t Height = 240;  // below 1: the picture's height
  bool KeepAspectRatio = false;  // fit into Width x Height keeping the proportions
  int32_t Quality = 70;  // JPEG quality 1-100, or the quality target of the video codecs
  int32_t FrameRate = 20;
  TVideoEncoderRateControl RateControl = TVideoEncoderRateControl::rcQuality;
  int32_t Bitrate = 1048576;  // bits per second, for rcBitrate
  int32_t IDistance = 20;  // frames between I-frames

  void SetDefaults() { *this = TVideoEncodingParameters{}; }

  ROAMLENS_FIELDS(Width, Height, KeepAspectRatio, Quality, FrameRate, RateControl, Bitrate, IDistance)
};

// Encodes pictures of any size into frames of one output size, fixed by the first picture. Used by
// one thread at a time.
class TVideoEncoder {
public:
  explicit TVideoEncoder(const TVideoEncodingParameters& AEncodingParameters);
  virtual ~TVideoEncoder();
  TVideoEncoder(const TVideoEncoder&) = delete;
  TVideoEncoder& operator=(const TVideoEncoder&) = delete;

  // Encodes the picture into Buffer (replacing its content) and sets FrameType.
  virtual TEncodeResult Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType);
  // As above, into a byte array standing for a memory stream.
  virtual TEncodeResult Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType);
  // Encodes into the encoder's own output; the frame points there and stays valid until the next
  // encode on this encoder.
  TEncodeResult Encode(const TFastDIB& Bitmap, TVideoFrame& VideoFrame);
  void ForceIFrame() {}

  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcNone; }
  virtual TVideoCompressionType CompressionType() const { return GetCompressionType(); }

  // The parameters as they stand (Width and Height are the output size once a picture was encoded).
  const TVideoEncodingParameters& Parameters() const { return FParameters; }

protected:
  // Gives memory of at least the asked number of bytes for the encoded output (a buffer's or a
  // stream's), valid until the next call; the encoders write straight into it.
  using TRoomProc = std::function<uint8_t*(int32_t Room)>;

  // Fixes the output size from the first picture.
  void PrepareSize(const TFastDIB& Bitmap);
  // The picture at output size, 24 bits, top-down rows: Bitmap itself when it is that already.
  const TFastDIB& PrepareBitmap(const TFastDIB& Bitmap);

  TFastDIB FScaled;
  TFastDIB FTemp;
  TBuffer FOutput;
  TVideoEncodingParameters FParameters;
};

// JPEG through the codec library "TVX32CodecJPEG.dll".
class TVideoEncoderJPEGIPP : public TVideoEncoder {
public:
  explicit TVideoEncoderJPEGIPP(const TVideoEncodingParameters& AEncodingParameters);
  ~TVideoEncoderJPEGIPP() override;
  using TVideoEncoder::Encode;
  TEncodeResult Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType) override;
  TEncodeResult Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType) override;
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcJPEG; }
  TVideoCompressionType CompressionType() const override { return GetCompressionType(); }

private:
  TEncodeResult EncodeWith(const TFastDIB& Bitmap, const TRoomProc& Room, int32_t& Len);

  void* FHandle = nullptr;
  bool FInitialized = false;
};

// JPEG through the program's own compressor: serves pictures of any size, the smallest included.
class TVideoEncoderJPEGNative : public TVideoEncoder {
public:
  explicit TVideoEncoderJPEGNative(const TVideoEncodingParameters& AEncodingParameters);
  using TVideoEncoder::Encode;
  TEncodeResult Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType) override;
  TEncodeResult Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType) override;
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcJPEG; }
  TVideoCompressionType CompressionType() const override { return GetCompressionType(); }

private:
  TJPEGImage FJPEG;
  TFastDIB FBitmap;
  TFastDIB FTempDIB;
  TBytes FStream;
  bool FInitialized = false;
};

// The shared design of the MPEG-4 and H.264 encoders over a codec library's encoder set.
class TVideoEncoderCodecIPP : public TVideoEncoder {
public:
  ~TVideoEncoderCodecIPP() override;
  using TVideoEncoder::Encode;
  TEncodeResult Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType) override;
  TEncodeResult Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType) override;

protected:
  // H264 chooses the H.264 encoder set and frame types, else the MPEG-4 ones.
  TVideoEncoderCodecIPP(const TVideoEncodingParameters& AEncodingParameters, bool H264);

private:
  bool Initialize(const TFastDIB& Bitmap);
  TEncodeResult EncodeWith(const TFastDIB& Bitmap, const TRoomProc& Room, int32_t& Len, uint16_t& FrameType);

  const bool FH264;
  void* FHandle = nullptr;
  bool FInitialized = false;
};

// MPEG-4 Visual through the selected MPEG-4 encoder set.
class TVideoEncoderMPEG4IPP : public TVideoEncoderCodecIPP {
public:
  explicit TVideoEncoderMPEG4IPP(const TVideoEncodingParameters& AEncodingParameters)
      : TVideoEncoderCodecIPP(AEncodingParameters, false) {}
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcMPEG4; }
  TVideoCompressionType CompressionType() const override { return GetCompressionType(); }
};

// H.264 through the selected H.264 encoder set.
class TVideoEncoderH264IPP : public TVideoEncoderCodecIPP {
public:
  explicit TVideoEncoderH264IPP(const TVideoEncodingParameters& AEncodingParameters)
      : TVideoEncoderCodecIPP(AEncodingParameters, true) {}
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH264; }
  TVideoCompressionType CompressionType() const override { return GetCompressionType(); }
};

// Encoder codes of the factory.
namespace VideoEncoderCodes {
constexpr uint8_t JPEGIPP = 1;
constexpr uint8_t JPEGNative = 2;
constexpr uint8_t MPEG4IPP = 3;
constexpr uint8_t H264IPP = 4;
}  // namespace VideoEncoderCodes

// An encoder class: its constructor.
using TVideoEncoderClass = std::unique_ptr<TVideoEncoder> (*)(const TVideoEncodingParameters& Parameters);

// The class of an encoder code (1 to 4); nullptr for any other.
TVideoEncoderClass GetVideoEncoderClass(uint8_t Code);
// A new encoder of the code's class; nullptr for an unknown code.
std::unique_ptr<TVideoEncoder> CreateVideoEncoder(uint8_t Code, const TVideoEncodingParameters& Parameters);

// Encodes the picture as one JPEG into Buffer: Width / Height above 0 bound the size (else the
// picture's own), KeepAspectRatio fits the picture into them. The codec library's encoder serves
// pictures of 16 x 16 and more, the program's own the smaller ones. True only on success.
bool EncodeBitmapToBuffer(const TFastDIB& Bitmap, TBuffer& Buffer, int32_t Width, int32_t Height,
                          bool KeepAspectRatio, int32_t Quality);
// As EncodeBitmapToBuffer, into Bytes; on failure Bytes stays as it was.
bool EncodeBitmapToBytes(const TFastDIB& Bitmap, TBytes& Bytes, int32_t Width, int32_t Height, bool KeepAspectRatio,
                         int32_t Quality);

// A new empty picture of 24 bits per pixel.
TFastDIB CreateBitmap24();

// Font style bits of SetBitmapFont.
namespace FontStyleBits {
constexpr uint8_t Bold = 0x01;
constexpr uint8_t Italic = 0x02;
constexpr uint8_t Underline = 0x04;
constexpr uint8_t StrikeOut = 0x08;
}  // namespace FontStyleBits

// Selects a font into the picture: Size in points at the picture's resolution, Quality an output
// quality of TBitmapFont, Style the FontStyleBits, the character set of the active language.
void SetBitmapFont(TFastDIB& Bitmap, std::string_view FaceName, int32_t Size, int32_t Quality, uint8_t Style,
                   int32_t Orientation);

// The largest rectangle with Source's proportions that fits Bounds' size, centred (relative to the
// origin, not to Bounds' corner). An empty Source gives an empty rectangle.
void FitRectProportional(const TRect& Source, const TRect& Bounds, TRect& Result);

// Resamples Source into Dest's current size (a copy when the sizes and depths match).
void ResizeBitmap(const TFastDIB& Source, TFastDIB& Dest);

// A crop rectangle given relative to a reference picture size.
struct TImageCrop {
  int32_t RefWidth = 0;
  int32_t RefHeight = 0;
  TRect Rect;

  void Clear() { *this = TImageCrop{}; }
  void SetDefaults() { Clear(); }
  // The parameter block "RWI", "RHE", "RCT"; empty on failure.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);

  // What the field-by-field forms and record differences walk (they do not use the block above).
  ROAMLENS_FIELDS(RefWidth, RefHeight, Rect)
};

}  // namespace roamlens
