/*
 * Turns pictures into JPEG, MPEG-4 or H.264 frames through codec libraries looked up by entry
 * name, or through the program's own JPEG compressor. Each encoder fixes its output size from the
 * first picture in PrepareSize. PrepareBitmap then resamples every picture into a reused 24-bit
 * top-down bitmap of that size. The library encoders write straight into memory handed out by a
 * room callback: a locked TBuffer's storage or a resized byte array. Afterwards the caller's
 * container is cut to the coded length. A code-to-constructor factory feeds EncodeBitmapToBuffer,
 * which sends pictures under 16 pixels on a side to the program's own encoder; picture fitting,
 * resampling, font setup and the crop record's parameter block complete the helpers.
 */
#include "UVideoEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "UCommParams.h"
#include "ULocalization.h"
#include "UNativeLibraries.h"
#include "URecordSerialization.h"

namespace roamlens {

namespace {

// Entry names looked up in the JPEG codec library on every use; when one cannot be found, the
// encoder never gets a handle or an encode call and reports erLibraryNotLoaded.
constexpr const char* JPEGCreateEncoderName = "JPEGCreateEncoder";
constexpr const char* JPEGFreeEncoderName = "JPEGFreeEncoder";
constexpr const char* JPEGEncodeName = "JPEGEncode";
constexpr const char* ResizeRGB24LinearName = "ResizeRGB24Linear";

// Parameter names of the TImageCrop block; Serialize and Deserialize must use the same three names
// for a block to read back.
constexpr const char* CropRefWidthParam = "RWI";
constexpr const char* CropRefHeightParam = "RHE";
constexpr const char* CropRectParam = "RCT";

// Pictures below this size in either dimension go to the program's own JPEG encoder.
constexpr int32_t MinCodecDimension = 16;
// Divisor that turns SetBitmapFont's Size in points into pixels at the picture's resolution.
constexpr int32_t PointsPerInch = 72;

TNativeLibrary& JPEGCodec() { return NativeLibrary(TNativeLibraryId::CodecJPEG); }

// Room that any JPEG of the picture fits in (every sampling, quality 100, plus the headers), for
// the rare picture whose JPEG is larger than its raw size.
int64_t WorstCaseJPEGSize(int32_t width, int32_t height) {
  // Each side is rounded up to a multiple of 16: a 100 x 50 picture counts as 112 x 64, giving 112
  // * 64 * 6 + 2048 = 45056 bytes. 64-bit arithmetic keeps large pictures from overflowing;
  // EncodeWith drops the retry when the result exceeds INT32_MAX.
  const int64_t w = (static_cast<int64_t>(width) + 15) / 16 * 16;
  const int64_t h = (static_cast<int64_t>(height) + 15) / 16 * 16;
  return w * h * 6 + 2048;
}

// Gives the buffer at least Room bytes of capacity. Call with the buffer locked.
void EnsureCapacity(TBuffer& buffer, int64_t room) {
  // Only grows: a buffer already holding Room bytes of capacity is left as it is.
  if (room > buffer.PhysicalSize()) buffer.IncreasePhysicalBufferMemory(static_cast<int32_t>(room - buffer.PhysicalSize()));
}

// One instantiation per encoder class; its address is the TVideoEncoderClass that
// GetVideoEncoderClass returns, so the factory needs no table of objects.
template <class T>
std::unique_ptr<TVideoEncoder> Construct(const TVideoEncodingParameters& parameters) {
  return std::make_unique<T>(parameters);
}

}  // namespace

// ---- TVideoEncoder -----------------------------------------------------------------------------

TVideoEncoder::TVideoEncoder(const TVideoEncodingParameters& AEncodingParameters)
    : FParameters(AEncodingParameters) {}

TVideoEncoder::~TVideoEncoder() = default;

// The base knows no codec: both virtual overloads fail with erError unless a subclass overrides
// them.
TEncodeResult TVideoEncoder::Encode(const TFastDIB&, TBuffer&, uint16_t&) { return TEncodeResult::erError; }

TEncodeResult TVideoEncoder::Encode(const TFastDIB&, TBytes&, uint16_t&) { return TEncodeResult::erError; }

// Encodes through the virtual TBuffer overload into FOutput, so VideoFrame.Data points into the
// encoder's own buffer and is overwritten by the next encode. On failure the frame keeps only what
// Clear left.
TEncodeResult TVideoEncoder::Encode(const TFastDIB& Bitmap, TVideoFrame& VideoFrame) {
  VideoFrame.Clear();
  const TEncodeResult result = Encode(Bitmap, FOutput, VideoFrame.FrameType);
  if (result == TEncodeResult::erOK) {
    VideoFrame.Data = FOutput.Data();
    VideoFrame.Len = FOutput.Size();
    VideoFrame.Timestamp = TDateTime::Now();
  }
  return result;
}

// Three cases. No size asked takes the picture's size. KeepAspectRatio fits the picture into the
// asked box: 640 x 480 into 320 x 320 gives 320 x 240. Otherwise each side is the smaller of asked
// and actual, so that path never grows the picture.
void TVideoEncoder::PrepareSize(const TFastDIB& Bitmap) {
  if (FParameters.Width < 1 || FParameters.Height < 1) {
    FParameters.Width = Bitmap.Width();
    FParameters.Height = Bitmap.AbsHeight();
  } else if (FParameters.KeepAspectRatio) {
    TRect fit;
    FitRectProportional(Bitmap.ClientRect(), Rect(0, 0, FParameters.Width, FParameters.Height), fit);
    FParameters.Width = fit.Width();
    FParameters.Height = fit.Height();
  } else {
    FParameters.Width = std::min(FParameters.Width, Bitmap.Width());
    FParameters.Height = std::min(FParameters.Height, Bitmap.AbsHeight());
  }
}

// The shortcut returns Bitmap untouched only when FScaled exists and Bitmap has FScaled's width,
// its negative (top-down) height and 24 bits. Every other picture is resampled into FScaled.
const TFastDIB& TVideoEncoder::PrepareBitmap(const TFastDIB& Bitmap) {
  // The codec libraries read 24-bit pixels: a picture of another depth is always converted.
  if (Bitmap.Width() == FScaled.Width() && Bitmap.Height() == FScaled.Height() && Bitmap.BitsPerPixel() == 24 &&
      !FScaled.Empty())
    return Bitmap;
  // FScaled is reallocated only when the output size differs from its own, so a steady stream
  // reuses one bitmap.
  if (FScaled.Width() != FParameters.Width || FScaled.Height() != -FParameters.Height)
    FScaled.SetSize(FParameters.Width, -FParameters.Height, 24);
  // FTemp takes Bitmap's row order so that ResizeBitmap can use the resize library, which needs
  // matching orders; the Draw then lands the rows in top-down FScaled.
  FTemp.SetSize(FScaled.Width(), Bitmap.TopDown() ? FScaled.Height() : -FScaled.Height(), 24);
  ResizeBitmap(Bitmap, FTemp);
  FTemp.Draw(FScaled, 0, 0);
  return FScaled;
}

// ---- TVideoEncoderJPEGIPP ----------------------------------------------------------------------

TVideoEncoderJPEGIPP::TVideoEncoderJPEGIPP(const TVideoEncodingParameters& AEncodingParameters)
    : TVideoEncoder(AEncodingParameters) {
  // Without the create entry FHandle stays null, and EncodeWith reports erLibraryNotLoaded for
  // every picture.
  if (const auto create = JPEGCodec().Get<TJPEGCreateEncoderProc>(JPEGCreateEncoderName)) FHandle = create();
}

TVideoEncoderJPEGIPP::~TVideoEncoderJPEGIPP() {
  if (const auto release = JPEGCodec().Get<TJPEGFreeEncoderProc>(JPEGFreeEncoderName)) release(FHandle);
}

TEncodeResult TVideoEncoderJPEGIPP::EncodeWith(const TFastDIB& Bitmap, const TRoomProc& Room, int32_t& Len) {
  const auto encode = JPEGCodec().Get<TJPEGEncodeProc>(JPEGEncodeName);
  if (FHandle == nullptr || encode == nullptr) return TEncodeResult::erLibraryNotLoaded;
  // The output size is fixed by the first call that finds the library. Later pictures of other
  // sizes are scaled to it.
  if (!FInitialized) {
    PrepareSize(Bitmap);
    FInitialized = true;
  }
  const TFastDIB& picture = PrepareBitmap(Bitmap);
  if (picture.Empty()) return TEncodeResult::erError;
  // Each attempt asks Room for memory, passes its size in Len and gets the coded length back
  // there; a non-zero return from the library means the JPEG fitted.
  const auto attempt = [&](int32_t room) {
    uint8_t* output = Room(room);
    Len = room;
    return encode(FHandle, picture.Bits(), picture.Width(), picture.AbsHeight(), TVX_PICTURE_BGR24_DIB,
                  FParameters.Quality, output, &Len) != 0;
  };
  // The first try uses the raw picture's size: a 320 x 240 picture gets 320 * 240 * 3 = 230400
  // bytes.
  const auto room = static_cast<int32_t>(picture.ImageSize());
  if (attempt(room)) return TEncodeResult::erOK;
  const int64_t worst = WorstCaseJPEGSize(picture.Width(), picture.AbsHeight());
  // The retry runs only when the worst case exceeds the first room and still fits the int32_t Len;
  // otherwise the first failure stands.
  if (worst > room && worst <= INT32_MAX && attempt(static_cast<int32_t>(worst))) return TEncodeResult::erOK;
  return TEncodeResult::erError;
}

TEncodeResult TVideoEncoderJPEGIPP::Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType) {
  // The lock spans the whole encode because Room hands the library the buffer's own memory, which
  // must not move or change meanwhile.
  std::lock_guard<TBuffer> lock(Buffer);
  int32_t len = 0;
  const TEncodeResult result = EncodeWith(
      Bitmap,
      [&Buffer](int32_t room) {
        EnsureCapacity(Buffer, room);
        return Buffer.Data();
      },
      len);
  if (result != TEncodeResult::erOK) return result;
  // The buffer's size becomes the coded length, not the room it was given.
  Buffer.SetSize(len);
  FrameType = VideoFrameTypes::JPEG;
  return result;
}

TEncodeResult TVideoEncoderJPEGIPP::Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType) {
  int32_t len = 0;
  const TEncodeResult result = EncodeWith(
      Bitmap,
      [&Stream](int32_t room) {
        // The stream gets exactly the room asked; it is cut back to the coded length after a
        // success and keeps the room size after a failure.
        Stream.resize(static_cast<size_t>(room));
        return Stream.data();
      },
      len);
  if (result != TEncodeResult::erOK) return result;
  Stream.resize(static_cast<size_t>(len));
  FrameType = VideoFrameTypes::JPEG;
  return result;
}

// ---- TVideoEncoderJPEGNative -------------------------------------------------------------------

TVideoEncoderJPEGNative::TVideoEncoderJPEGNative(const TVideoEncodingParameters& AEncodingParameters)
    : TVideoEncoder(AEncodingParameters) {
  // Quality is handed to the compressor once, here; PrepareSize never changes it.
  FJPEG.CompressionQuality = FParameters.Quality;
  FJPEG.BestSpeed = true;
}

TEncodeResult TVideoEncoderJPEGNative::Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType) {
  // The first picture fixes the output size and allocates FBitmap at that size, 24 bits per pixel.
  if (!FInitialized) {
    PrepareSize(Bitmap);
    FBitmap = CreateBitmap24();
    FBitmap.SetSize(FParameters.Width, FParameters.Height, 24);
    FInitialized = true;
  }
  // The shortcut compares Bitmap with FBitmap's size, not with the asked size. Any difference goes
  // through FTempDIB, whose height sign follows Bitmap's row order so that ResizeBitmap can use
  // the resize library.
  if (FBitmap.Width() == Bitmap.Width() && FBitmap.AbsHeight() == Bitmap.AbsHeight()) {
    Bitmap.Draw(FBitmap, 0, 0);
  } else {
    FTempDIB.SetSize(FParameters.Width, Bitmap.TopDown() ? -FParameters.Height : FParameters.Height, 24);
    ResizeBitmap(Bitmap, FTempDIB);
    FTempDIB.Draw(FBitmap, 0, 0);
  }
  Stream.clear();
  if (!FJPEG.Compress(FBitmap, Stream)) return TEncodeResult::erError;
  FrameType = VideoFrameTypes::JPEG;
  return TEncodeResult::erOK;
}

TEncodeResult TVideoEncoderJPEGNative::Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType) {
  // Compresses into FStream first and takes Buffer's lock only for the copy, so compression runs
  // unlocked; on failure Buffer is not touched.
  const TEncodeResult result = Encode(Bitmap, FStream, FrameType);
  if (result != TEncodeResult::erOK) return result;
  std::lock_guard<TBuffer> lock(Buffer);
  Buffer.ClearBuffer(false);
  Buffer.AppendBuffer(FStream);
  return result;
}

// ---- TVideoEncoderCodecIPP ---------------------------------------------------------------------

namespace {

// Looked up on every use rather than kept, so construction, destruction and each encode read the
// set in place at that moment.
const TVideoEncoderSet& EncoderSet(bool h264) { return h264 ? SelectedH264Encoder() : SelectedMPEG4Encoder(); }

}  // namespace

TVideoEncoderCodecIPP::TVideoEncoderCodecIPP(const TVideoEncodingParameters& AEncodingParameters, bool H264)
    : TVideoEncoder(AEncodingParameters), FH264(H264) {
  // Without a create entry FHandle stays null, and every encode reports erLibraryNotLoaded.
  if (const auto create = EncoderSet(FH264).CreateEncoder) FHandle = create();
}

TVideoEncoderCodecIPP::~TVideoEncoderCodecIPP() {
  if (const auto release = EncoderSet(FH264).FreeEncoder) release(FHandle);
}

bool TVideoEncoderCodecIPP::Initialize(const TFastDIB& Bitmap) {
  // Once initialized, the stored true is returned at once; without a handle the answer stays
  // false. A refused parameter set leaves FInitialized false, so the next encode tries again and
  // calls PrepareSize on parameters already adjusted.
  if (FHandle == nullptr || FInitialized) return FInitialized;
  const auto setParameters = EncoderSet(FH264).SetGeneralEncodingParameters;
  if (setParameters == nullptr) return false;
  PrepareSize(Bitmap);
  // Width and Height are already settled by PrepareSize; the rate control enum is mapped to the
  // library's own constant.
  const TVXEncodingParameters parameters{FParameters.Width,
                                         FParameters.Height,
                                         FParameters.FrameRate,
                                         FParameters.RateControl == TVideoEncoderRateControl::rcBitrate
                                             ? TVX_RATE_CONTROL_BITRATE
                                             : TVX_RATE_CONTROL_QUALITY,
                                         FParameters.Bitrate,
                                         FParameters.Quality,
                                         FParameters.IDistance};
  FInitialized = setParameters(FHandle, parameters) != 0;
  return FInitialized;
}

TEncodeResult TVideoEncoderCodecIPP::EncodeWith(const TFastDIB& Bitmap, const TRoomProc& Room, int32_t& Len,
                                                uint16_t& FrameType) {
  const TVideoEncoderSet& set = EncoderSet(FH264);
  if (FHandle == nullptr || set.EncodeData == nullptr || set.GetEncodedData == nullptr)
    return TEncodeResult::erLibraryNotLoaded;
  // erNotInitialized covers both an absent parameter entry and parameters the library refused.
  if (!Initialize(Bitmap)) return TEncodeResult::erNotInitialized;
  const TFastDIB& picture = PrepareBitmap(Bitmap);
  const auto room = static_cast<int32_t>(picture.ImageSize());
  uint8_t* output = Room(room);
  Len = room;
  // Len starts at room and comes back as the coded size; a negative size counts as an error, like
  // a failed call.
  if (set.EncodeData(FHandle, picture.Bits(), room, &Len) != TVX_ENCODE_OK || Len < 0) return TEncodeResult::erError;
  // The library reports the coded size, which may exceed the room given: fetch it into enough room.
  if (Len > room) output = Room(Len);
  int32_t pictureType = TVX_PICTURE_TYPE_NONE;
  // A second Room call may move the memory, which is why output is reassigned before
  // GetEncodedData copies the coded bytes into it.
  if (set.GetEncodedData(FHandle, output, Len, &pictureType) == 0) return TEncodeResult::erError;
  switch (pictureType) {
    case TVX_PICTURE_TYPE_I:
      FrameType = FH264 ? VideoFrameTypes::H264I : VideoFrameTypes::MPEG4I;
      break;
    case TVX_PICTURE_TYPE_P:
      FrameType = FH264 ? VideoFrameTypes::H264P : VideoFrameTypes::MPEG4P;
      break;
    default:
      FrameType = VideoFrameTypes::None;
      break;
  }
  return TEncodeResult::erOK;
}

TEncodeResult TVideoEncoderCodecIPP::Encode(const TFastDIB& Bitmap, TBuffer& Buffer, uint16_t& FrameType) {
  std::lock_guard<TBuffer> lock(Buffer);
  int32_t len = 0;
  const TEncodeResult result = EncodeWith(
      Bitmap,
      [&Buffer](int32_t room) {
        EnsureCapacity(Buffer, room);
        return Buffer.Data();
      },
      len, FrameType);
  // On failure the buffer's size is not updated.
  if (result == TEncodeResult::erOK) Buffer.SetSize(len);
  return result;
}

TEncodeResult TVideoEncoderCodecIPP::Encode(const TFastDIB& Bitmap, TBytes& Stream, uint16_t& FrameType) {
  int32_t len = 0;
  const TEncodeResult result = EncodeWith(
      Bitmap,
      [&Stream](int32_t room) {
        Stream.resize(static_cast<size_t>(room));
        return Stream.data();
      },
      len, FrameType);
  if (result == TEncodeResult::erOK) Stream.resize(static_cast<size_t>(len));
  return result;
}

// ---- Factory and helpers ----------------------------------------------------------------------

TVideoEncoderClass GetVideoEncoderClass(uint8_t Code) {
  // Each case returns a stateless Construct instantiation, so a TVideoEncoderClass can be stored
  // and called later with any parameters.
  switch (Code) {
    case VideoEncoderCodes::JPEGIPP:
      return Construct<TVideoEncoderJPEGIPP>;
    case VideoEncoderCodes::JPEGNative:
      return Construct<TVideoEncoderJPEGNative>;
    case VideoEncoderCodes::MPEG4IPP:
      return Construct<TVideoEncoderMPEG4IPP>;
    case VideoEncoderCodes::H264IPP:
      return Construct<TVideoEncoderH264IPP>;
    default:
      return nullptr;
  }
}

std::unique_ptr<TVideoEncoder> CreateVideoEncoder(uint8_t Code, const TVideoEncodingParameters& Parameters) {
  const TVideoEncoderClass create = GetVideoEncoderClass(Code);
  // An unknown code gives nullptr instead of an encoder; nothing is thrown.
  return create == nullptr ? nullptr : create(Parameters);
}

bool EncodeBitmapToBuffer(const TFastDIB& Bitmap, TBuffer& Buffer, int32_t Width, int32_t Height,
                          bool KeepAspectRatio, int32_t Quality) {
  try {
    TVideoEncodingParameters parameters;
    // Values of 0 or below take the picture's own size; AbsHeight drops the row order sign.
    parameters.Width = Width > 0 ? Width : Bitmap.Width();
    parameters.Height = Height > 0 ? Height : Bitmap.AbsHeight();
    // For example, 640 x 480 into 200 x 200 gives 200 x 150.
    if (KeepAspectRatio) {
      TRect fit;
      FitRectProportional(Bitmap.ClientRect(), Rect(0, 0, parameters.Width, parameters.Height), fit);
      parameters.Width = fit.Width();
      parameters.Height = fit.Height();
    }
    parameters.Quality = Quality;
    // The smaller of picture and target decides, per side: a 10 x 200 picture, or a Width of 8 for
    // any picture, goes to the program's own encoder.
    const bool small = std::min(Bitmap.Width(), parameters.Width) < MinCodecDimension ||
                       std::min(Bitmap.AbsHeight(), parameters.Height) < MinCodecDimension;
    const std::unique_ptr<TVideoEncoder> encoder =
        CreateVideoEncoder(small ? VideoEncoderCodes::JPEGNative : VideoEncoderCodes::JPEGIPP, parameters);
    if (!encoder) return false;
    uint16_t frameType = 0;
    return encoder->Encode(Bitmap, Buffer, frameType) == TEncodeResult::erOK;
  } catch (const std::exception&) {
    return false;
  }
}

// A 0 x 0 picture of 24 bits per pixel; SetSize gives it a size later.
TFastDIB CreateBitmap24() { return TFastDIB(0, 0, 24); }

bool EncodeBitmapToBytes(const TFastDIB& Bitmap, TBytes& Bytes, int32_t Width, int32_t Height, bool KeepAspectRatio,
                         int32_t Quality) {
  TBuffer buffer;
  // A local buffer takes the output, so Bytes is assigned only after a success.
  if (!EncodeBitmapToBuffer(Bitmap, buffer, Width, Height, KeepAspectRatio, Quality)) return false;
  Bytes = buffer.Bytes();
  return true;
}

void SetBitmapFont(TFastDIB& Bitmap, std::string_view FaceName, int32_t Size, int32_t Quality, uint8_t Style,
                   int32_t Orientation) {
  TBitmapFont font;
  font.FaceName = std::string(FaceName);
  // MulDiv scales points to pixels with rounding: with PixelsPerInch at 96, Size 12 gives 12 * 96
  // / 72 = 16, stored as -16.
  font.Height = -MulDiv(Size, TFastDIB::PixelsPerInch, PointsPerInch);
  font.Orientation = Orientation;
  // Each FontStyleBits flag maps to one attribute: Style 0x03 gives bold italic.
  font.Weight = (Style & FontStyleBits::Bold) != 0 ? TBitmapFont::WeightBold : TBitmapFont::WeightDefault;
  font.Italic = (Style & FontStyleBits::Italic) != 0;
  font.Underline = (Style & FontStyleBits::Underline) != 0;
  font.StrikeOut = (Style & FontStyleBits::StrikeOut) != 0;
  font.Charset = GetActiveLanguageCharset();
  font.Quality = Quality;
  Bitmap.Font = std::move(font);
}

// Example: Source 640 x 480 and Bounds 320 x 320 give sx 0.5 and sy 0.667. Since sy >= sx, the
// width is 320 and the height 480 * 0.5 = 240. Top is (320 - 240) / 2 = 40, so Result is (0, 40,
// 320, 280).
void FitRectProportional(const TRect& Source, const TRect& Bounds, TRect& Result) {
  if (Source.Width() <= 0 || Source.Height() <= 0) {
    Result = TRect{};
    return;
  }
  const auto sx = static_cast<float>(static_cast<double>(Bounds.Width()) / Source.Width());
  const auto sy = static_cast<float>(static_cast<double>(Bounds.Height()) / Source.Height());
  float w = 0;
  float h = 0;
  if (sy >= sx) {
    w = static_cast<float>(Bounds.Width());
    h = static_cast<float>(Source.Height()) * sx;
  } else {
    w = static_cast<float>(Source.Width()) * sy;
    h = static_cast<float>(Bounds.Height());
  }
  // Round half to even, as the default rounding mode does.
  const auto iw = static_cast<int32_t>(std::nearbyint(w));
  const auto ih = static_cast<int32_t>(std::nearbyint(h));
  // Integer halving puts an odd leftover pixel on the right or bottom: a width of 320 in 321 gives
  // Left 0, Right 320.
  Result.Left = (Bounds.Width() - iw) / 2;
  Result.Top = (Bounds.Height() - ih) / 2;
  Result.Right = Result.Left + iw;
  Result.Bottom = Result.Top + ih;
}

void ResizeBitmap(const TFastDIB& Source, TFastDIB& Dest) {
  // On a size and depth match, SetSize takes Source's signed height, so Dest also takes Source's
  // row order; the image bytes, padding included, are copied as they stand.
  if (Source.Width() == Dest.Width() && Source.AbsHeight() == Dest.AbsHeight() &&
      Source.BitsPerPixel() == Dest.BitsPerPixel()) {
    Dest.SetSize(Source.Width(), Source.Height(), Source.BitsPerPixel());
    if (Source.ImageSize() > 0) std::memcpy(Dest.Bits(), Source.Bits(), static_cast<size_t>(Source.ImageSize()));
    return;
  }
  // The library is handed the rows as stored, so it serves only pictures of the same row order.
  const auto resize =
      NativeLibrary(TNativeLibraryId::ImageUtils).Get<TResizeRGB24LinearProc>(ResizeRGB24LinearName);
  // The library takes only 24-bit, non-empty pictures of the same row order.
  if (resize != nullptr && Source.BitsPerPixel() == 24 && Dest.BitsPerPixel() == 24 &&
      Source.TopDown() == Dest.TopDown() && !Source.Empty() && !Dest.Empty()) {
    resize(Source.Bits(), Source.RowStride(), Source.Width(), Source.AbsHeight(), Dest.Bits(), Dest.RowStride(),
           Dest.Width(), Dest.AbsHeight());
    return;
  }
  // Everything else, other depths and mixed row orders included, goes to BilinearResize.
  BilinearResize(Source, Dest);
}

// ---- TImageCrop --------------------------------------------------------------------------------

TBytes TImageCrop::Serialize() const {
  try {
    // Any std::exception while building the block gives empty bytes.
    TCommParams params;
    params.CreateIntegerParam(CropRefWidthParam, RefWidth);
    params.CreateIntegerParam(CropRefHeightParam, RefHeight);
    params.CreateBytesParam(CropRectParam, TRecordSerialization::SerializeRecord(Rect));
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TImageCrop::Deserialize(const TBytes& Data) {
  try {
    // Cleared first, so keys absent from Data read as a fresh TImageCrop's values: zero sizes and
    // a default Rect.
    Clear();
    TCommParams params;
    params.Deserialize(Data);
    RefWidth = params.ReadIntegerParam(CropRefWidthParam, true, RefWidth);
    RefHeight = params.ReadIntegerParam(CropRefHeightParam, true, RefHeight);
    const TBytes rect = params.ReadBytesParam(CropRectParam, true, TRecordSerialization::SerializeRecord(Rect));
    // The result reflects only the rectangle's decoding; the two sizes are kept as read even when
    // it fails.
    return TRecordSerialization::DeserializeRecord(Rect, rect);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace roamlens
