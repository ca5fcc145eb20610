/*
 * Covers picture encoding to JPEG, MPEG-4 and H.264, along with rectangle fitting, bitmap fonts,
 * image crop serialization and enum names. Each JPEG is read back through the JPEG codec library's
 * decoder, then checked for size and for a white top and a black bottom, which catches flipped row
 * order. The fixture loads the three codec libraries and reselects the MPEG-4 and H.264 codecs
 * after loading and again after unloading. Tests that unload a library mid-test can therefore show
 * what the encoders do without it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "UCodecLibraryAPI.h"
#include "UNativeLibraries.h"
#include "URecordDiff.h"
#include "URecordSerialization.h"
#include "UTypes.h"
#include "UVideoEncoding.h"

namespace roamlens {
namespace {

constexpr TColorRGB Black{0, 0, 0};
constexpr TColorRGB White{255, 255, 255};

// A JPEG read back through the codec library's decoder.
struct TDecodedPicture {
  bool Valid = false;
  int32_t Width = 0;
  int32_t Height = 0;
  TBytes Bits;  // BGR, top-down, rows padded to 4 bytes

  TColorRGB Pixel(int32_t x, int32_t y) const {
    // Rows are TVXPictureStride(Width) bytes apart with 3 bytes per pixel, stored blue-first,
    // hence the reversed channels.
    const uint8_t* p = Bits.data() + y * TVXPictureStride(Width) + x * 3;
    return TColorRGB{p[2], p[1], p[0]};
  }
};

TDecodedPicture Decode(const void* data, int32_t len) {
  TDecodedPicture picture;
  TNativeLibrary& codec = NativeLibrary(TNativeLibraryId::CodecJPEG);
  // Remembers whether the library was already loaded, so Decode unloads only what it loaded itself
  // and leaves the fixture's state as it was.
  const bool wasLoaded = codec.IsLoaded();
  if (!codec.Load()) return picture;
  const auto create = codec.Get<TJPEGCreateDecoderProc>("JPEGCreateDecoder");
  const auto release = codec.Get<TJPEGFreeDecoderProc>("JPEGFreeDecoder");
  const auto read = codec.Get<TJPEGReadProc>("JPEGRead");
  const auto decode = codec.Get<TJPEGDecodeProc>("JPEGDecode");
  void* decoder = create();
  // read supplies the size before the buffer is allocated. If read fails, Valid stays false. The
  // decoder is released on both paths.
  if (read(decoder, data, len, &picture.Width, &picture.Height) != 0) {
    picture.Bits.resize(static_cast<size_t>(TVXPictureStride(picture.Width) * picture.Height));
    picture.Valid = decode(decoder, data, len, picture.Bits.data(), static_cast<int32_t>(picture.Bits.size()),
                           TVX_PICTURE_BGR24_DIB, &picture.Width, &picture.Height) != 0;
  }
  release(decoder);
  if (!wasLoaded) codec.Unload();
  return picture;
}

TDecodedPicture Decode(const TBytes& jpeg) { return Decode(jpeg.data(), static_cast<int32_t>(jpeg.size())); }

// A picture whose top half is white and bottom half black, in the given row order and depth.
TFastDIB HalfWhite(int32_t width, int32_t height, int32_t bitsPerPixel = 24) {
  TFastDIB picture(width, height, bitsPerPixel);
  // AbsHeight makes the white half the top half for negative heights too. The rest of the picture
  // is left as created.
  picture.FillRect(Rect(0, 0, width, picture.AbsHeight() / 2), White);
  return picture;
}

// A tolerance of 24 per channel absorbs JPEG loss.
bool Near(TColorRGB a, TColorRGB b) { return std::abs(a.R - b.R) < 24 && std::abs(a.G - b.G) < 24 && std::abs(a.B - b.B) < 24; }

// The codec libraries of the program folder, bound for each test and released after it.
class VideoEncodingTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(NativeLibrary(TNativeLibraryId::CodecJPEG).Load());
    ASSERT_TRUE(NativeLibrary(TNativeLibraryId::CodecMPEG4).Load());
    ASSERT_TRUE(NativeLibrary(TNativeLibraryId::CodecH264).Load());
    SelectMPEG4Codecs();
    SelectH264Codecs();
  }
  void TearDown() override {
    NativeLibrary(TNativeLibraryId::CodecJPEG).Unload();
    NativeLibrary(TNativeLibraryId::CodecMPEG4).Unload();
    NativeLibrary(TNativeLibraryId::CodecH264).Unload();
    // Reselecting after unloading keeps later tests from seeing codecs whose libraries are gone.
    SelectMPEG4Codecs();
    SelectH264Codecs();
  }
};

TEST(CreateBitmap24Test, IsEmptyWithTwentyFourBits) {
  TFastDIB bitmap = CreateBitmap24();
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.BitsPerPixel(), 24);
  EXPECT_EQ(bitmap.Bits(), nullptr);
  bitmap.SetSize(3, 2, 24);
  // 3 pixels x 3 bytes = 9, padded up to 12.
  EXPECT_EQ(bitmap.RowStride(), 12);
}

TEST(FitRectProportionalTest, CentresTheLargestFit) {
  struct Case {
    TRect Source, Bounds, Expected;
  };
  // 640 x 480 into 100 x 100 scales to 100 x 75. The top is (100 - 75) div 2 = 12 and the bottom
  // is 12 + 75 = 87. The 1000 x 1000 case gives 1000 x 750 with a top of 125.
  const Case cases[] = {
      {Rect(0, 0, 640, 480), Rect(0, 0, 100, 100), Rect(0, 12, 100, 87)},
      {Rect(0, 0, 480, 640), Rect(0, 0, 100, 100), Rect(12, 0, 87, 100)},
      {Rect(0, 0, 640, 480), Rect(0, 0, 1000, 1000), Rect(0, 125, 1000, 875)},
      // The result is relative to the origin, not to the bounds' corner.
      {Rect(0, 0, 640, 480), Rect(50, 50, 150, 150), Rect(0, 12, 100, 87)},
      // 3 x 1 into 5 x 5: 5 x 1.6667 rounds to 2; (5 - 2) div 2 = 1.
      {Rect(0, 0, 3, 1), Rect(0, 0, 5, 5), Rect(0, 1, 5, 3)},
      // 4 x 5 into 2 x 2: the width 1.6 rounds to 2; half-to-even on 2.5 below.
      {Rect(0, 0, 4, 5), Rect(0, 0, 2, 2), Rect(0, 0, 2, 2)},
      {Rect(0, 0, 4, 10), Rect(0, 0, 10, 10), Rect(3, 0, 7, 10)},
      // 4 x 1 into 10 x 10: the height 2.5 rounds half to even, to 2.
      {Rect(0, 0, 4, 1), Rect(0, 0, 10, 10), Rect(0, 4, 10, 6)},
      {Rect(0, 0, 0, 480), Rect(0, 0, 100, 100), Rect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    TRect result;
    FitRectProportional(c.Source, c.Bounds, result);
    EXPECT_EQ(result, c.Expected) << c.Source.Width() << "x" << c.Source.Height() << " into " << c.Bounds.Width()
                                  << "x" << c.Bounds.Height() << " gave " << result.Left << "," << result.Top << ","
                                  << result.Right << "," << result.Bottom;
  }
}

TEST_F(VideoEncodingTest, EncodesAtTheRequestedSizeWithoutEverEnlarging) {
  struct Case {
    int32_t Width, Height;
    bool Keep;
    int32_t ExpectedWidth, ExpectedHeight;
  };
  // A size of -1 keeps the source size. With Keep set, 100 x 100 fits proportionally to 100 x 75;
  // without it the picture stretches. 1000 is never enlarged beyond 640 x 480, and 320 by -1 keeps
  // the source height of 480.
  const Case cases[] = {
      {-1, -1, false, 640, 480},  {100, 100, true, 100, 75},     {100, 100, false, 100, 100},
      {1000, 1000, true, 640, 480}, {1000, 1000, false, 640, 480}, {320, -1, false, 320, 480},
  };
  const TFastDIB picture = HalfWhite(640, 480);
  for (const Case& c : cases) {
    TBytes jpeg;
    ASSERT_TRUE(EncodeBitmapToBytes(picture, jpeg, c.Width, c.Height, c.Keep, 70));
    const TDecodedPicture decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.Valid);
    EXPECT_EQ(decoded.Width, c.ExpectedWidth) << c.Width << "x" << c.Height << " keep " << c.Keep;
    EXPECT_EQ(decoded.Height, c.ExpectedHeight) << c.Width << "x" << c.Height << " keep " << c.Keep;
    // The rows keep their order through every scaling path.
    EXPECT_TRUE(Near(decoded.Pixel(decoded.Width / 2, 2), White));
    EXPECT_TRUE(Near(decoded.Pixel(decoded.Width / 2, decoded.Height - 3), Black));
  }
}

TEST_F(VideoEncodingTest, PicturesOfEveryRowOrderAndDepthKeepTheirTopRowOnTop) {
  for (const auto& [height, depth] : {std::pair{48, 24}, std::pair{-48, 24}, std::pair{48, 32}, std::pair{-48, 32}}) {
    for (const uint8_t code : {VideoEncoderCodes::JPEGIPP, VideoEncoderCodes::JPEGNative}) {
      TVideoEncodingParameters parameters;
      // A width of -1 keeps the picture at its own size, which decodes as 64 x 48.
      parameters.Width = -1;
      const auto encoder = CreateVideoEncoder(code, parameters);
      ASSERT_NE(encoder, nullptr);
      TVideoFrame frame;
      // Negative heights are top-down pictures, and 32 bits adds a fourth byte per pixel. Each
      // still decodes with white on top.
      ASSERT_EQ(encoder->Encode(HalfWhite(64, height, depth), frame), TEncodeResult::erOK);
      EXPECT_EQ(frame.FrameType, VideoFrameTypes::JPEG);
      const TDecodedPicture decoded = Decode(frame.Data, frame.Len);
      ASSERT_TRUE(decoded.Valid);
      EXPECT_EQ(decoded.Width, 64);
      EXPECT_EQ(decoded.Height, 48);
      EXPECT_TRUE(Near(decoded.Pixel(32, 2), White)) << "height " << height << " depth " << depth << " code " << +code;
      EXPECT_TRUE(Near(decoded.Pixel(32, 45), Black)) << "height " << height << " depth " << depth << " code " << +code;
    }
  }
}

TEST_F(VideoEncodingTest, WithoutTheCodecLibraryOnlySmallPicturesEncode) {
  NativeLibrary(TNativeLibraryId::CodecJPEG).Unload();
  const TBytes before = {1, 2, 3};
  TBytes bytes = before;
  EXPECT_FALSE(EncodeBitmapToBytes(HalfWhite(640, 480), bytes, -1, -1, false, 70));
  // A failed encode leaves the byte array exactly as it was.
  EXPECT_EQ(bytes, before);
  // A width of 16 is not small enough; the limit is below 16.
  EXPECT_FALSE(EncodeBitmapToBytes(HalfWhite(16, 100), bytes, -1, -1, false, 70));
  // Below 16 pixels in a dimension, or asked below it, the program's own encoder serves.
  EXPECT_TRUE(EncodeBitmapToBytes(HalfWhite(15, 100), bytes, -1, -1, false, 70));
  EXPECT_TRUE(EncodeBitmapToBytes(HalfWhite(640, 480), bytes, 15, 100, false, 70));
  const TDecodedPicture decoded = Decode(bytes);
  EXPECT_EQ(decoded.Width, 15);
  EXPECT_EQ(decoded.Height, 100);

  auto encoder = CreateVideoEncoder(VideoEncoderCodes::JPEGIPP, TVideoEncodingParameters{});
  TBuffer buffer;
  uint16_t frameType = 0;
  // With the JPEG library unloaded, the library encoder returns erLibraryNotLoaded instead of
  // encoding.
  EXPECT_EQ(encoder->Encode(HalfWhite(64, 64), buffer, frameType), TEncodeResult::erLibraryNotLoaded);
}

TEST_F(VideoEncodingTest, SmallPicturesUseTheProgramsOwnEncoderEvenWithTheLibrary) {
  const TFastDIB picture = HalfWhite(15, 100);
  TBytes viaHelper;
  ASSERT_TRUE(EncodeBitmapToBytes(picture, viaHelper, -1, -1, false, 70));
  TJPEGImage own;
  own.CompressionQuality = 70;
  own.BestSpeed = true;
  TBytes viaOwn;
  ASSERT_TRUE(own.Compress(picture, viaOwn));
  // For small pictures, the output is byte for byte what TJPEGImage gives at quality 70 with
  // BestSpeed set.
  EXPECT_EQ(viaHelper, viaOwn);
}

TEST_F(VideoEncodingTest, AJPEGLargerThanItsRawPictureStillEncodes) {
  // Noise from a linear congruential sequence, encoded at quality 100, makes a JPEG larger than
  // the raw picture. The encoder must not cap its output at the raw size.
  TFastDIB noise(16, 16);
  uint32_t seed = 12345;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      seed = seed * 1103515245u + 12345u;
      noise.SetPixel(x, y, TColorRGB{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)});
    }
  TBytes jpeg;
  ASSERT_TRUE(EncodeBitmapToBytes(noise, jpeg, -1, -1, false, 100));
  EXPECT_GT(static_cast<int64_t>(jpeg.size()), noise.ImageSize());
  EXPECT_TRUE(Decode(jpeg).Valid);
}

TEST_F(VideoEncodingTest, LaterPicturesAreScaledToTheFirstPicturesSize) {
  TVideoEncodingParameters parameters;
  parameters.Width = -1;
  for (const uint8_t code : {VideoEncoderCodes::JPEGIPP, VideoEncoderCodes::JPEGNative}) {
    const auto encoder = CreateVideoEncoder(code, parameters);
    TBytes stream;
    uint16_t frameType = 0;
    ASSERT_EQ(encoder->Encode(HalfWhite(64, 48), stream, frameType), TEncodeResult::erOK);
    // The second picture, 128 x 96 top-down, is scaled to the first picture's 64 x 48. The
    // parameters' Width is updated to 64 afterward.
    ASSERT_EQ(encoder->Encode(HalfWhite(128, -96), stream, frameType), TEncodeResult::erOK);
    const TDecodedPicture decoded = Decode(stream);
    EXPECT_EQ(decoded.Width, 64);
    EXPECT_EQ(decoded.Height, 48);
    EXPECT_TRUE(Near(decoded.Pixel(32, 2), White));
    EXPECT_EQ(encoder->Parameters().Width, 64);
  }
}

TEST_F(VideoEncodingTest, VideoEncodersReportTheirPictureTypes) {
  struct Case {
    uint8_t Code;
    TVideoCompressionType Compression;
    TVideoFrameType IFrame;
  };
  const Case cases[] = {{VideoEncoderCodes::MPEG4IPP, TVideoCompressionType::vcMPEG4, VideoFrameTypes::MPEG4I},
                        {VideoEncoderCodes::H264IPP, TVideoCompressionType::vcH264, VideoFrameTypes::H264I}};
  for (const Case& c : cases) {
    TVideoEncodingParameters parameters;
    parameters.Width = 64;
    parameters.Height = 48;
    const auto encoder = CreateVideoEncoder(c.Code, parameters);
    EXPECT_EQ(encoder->CompressionType(), c.Compression);
    TBuffer buffer;
    uint16_t frameType = 0;
    // The first frame is reported as an I-frame and the second is not.
    ASSERT_EQ(encoder->Encode(HalfWhite(128, 96), buffer, frameType), TEncodeResult::erOK);
    EXPECT_EQ(frameType, c.IFrame);
    EXPECT_GT(buffer.Size(), 0);
    ASSERT_EQ(encoder->Encode(HalfWhite(128, 96), buffer, frameType), TEncodeResult::erOK);
    EXPECT_NE(frameType, c.IFrame);
  }
  // An MPEG-4 I-frame is not a frame a send buffer starts from.
  EXPECT_FALSE(IsInitFrameType(VideoFrameTypes::MPEG4I));

  // After the MPEG-4 library is unloaded and the codecs reselected, a new MPEG-4 encoder reports
  // the library as not loaded.
  NativeLibrary(TNativeLibraryId::CodecMPEG4).Unload();
  SelectMPEG4Codecs();
  const auto orphan = CreateVideoEncoder(VideoEncoderCodes::MPEG4IPP, TVideoEncodingParameters{});
  TBuffer buffer;
  uint16_t frameType = 0;
  EXPECT_EQ(orphan->Encode(HalfWhite(64, 48), buffer, frameType), TEncodeResult::erLibraryNotLoaded);
}

TEST(VideoEncoderFactoryTest, CodesMapToTheirClasses) {
  // Codes 0 and 5 map to no class, and creating either gives null.
  EXPECT_EQ(GetVideoEncoderClass(0), nullptr);
  EXPECT_EQ(GetVideoEncoderClass(5), nullptr);
  EXPECT_EQ(CreateVideoEncoder(5, TVideoEncodingParameters{}), nullptr);
  EXPECT_EQ(CreateVideoEncoder(VideoEncoderCodes::JPEGNative, TVideoEncodingParameters{})->CompressionType(),
            TVideoCompressionType::vcJPEG);
  TVideoEncodingParameters parameters;
  parameters.Quality = 10;
  // SetDefaults overwrites even a set quality: 10 becomes 70. It also sets the width to 320 and
  // the bitrate to 1048576.
  parameters.SetDefaults();
  EXPECT_EQ(parameters.Quality, 70);
  EXPECT_EQ(parameters.Width, 320);
  EXPECT_EQ(parameters.Bitrate, 1048576);
}

TEST(BitmapFontTest, PointSizeAndStyleBits) {
  TFastDIB picture(8, 8);
  // 20 points give a height of -27 and 10 points give -13, both matching points x 4/3 rounded and
  // negated. Bold gives weight 700, otherwise the weight is 0, and the last argument becomes the
  // orientation.
  SetBitmapFont(picture, "Segoe UI", 20, TBitmapFont::QualityAntialiased, FontStyleBits::Bold, 0);
  EXPECT_EQ(picture.Font.FaceName, "Segoe UI");
  EXPECT_EQ(picture.Font.Height, -27);
  EXPECT_EQ(picture.Font.Weight, 700);
  EXPECT_FALSE(picture.Font.Italic);
  EXPECT_EQ(picture.Font.Quality, TBitmapFont::QualityAntialiased);
  SetBitmapFont(picture, "Arial", 10, 0, FontStyleBits::Italic | FontStyleBits::Underline, 900);
  EXPECT_EQ(picture.Font.Height, -13);
  EXPECT_EQ(picture.Font.Weight, 0);
  EXPECT_TRUE(picture.Font.Italic);
  EXPECT_TRUE(picture.Font.Underline);
  EXPECT_FALSE(picture.Font.StrikeOut);
  EXPECT_EQ(picture.Font.Orientation, 900);
}

TEST(ImageCropTest, RoundTripsAndToleratesDamage) {
  TImageCrop crop;
  crop.RefWidth = 1920;
  crop.RefHeight = 1080;
  crop.Rect = Rect(10, 20, 300, 400);
  TImageCrop copy;
  ASSERT_TRUE(copy.Deserialize(crop.Serialize()));
  EXPECT_EQ(copy.RefWidth, 1920);
  EXPECT_EQ(copy.RefHeight, 1080);
  EXPECT_EQ(copy.Rect, crop.Rect);

  const TBytes whole = crop.Serialize();
  // Empty, short and truncated blocks all leave the fields cleared, whatever Deserialize returns.
  for (const TBytes& damaged : {TBytes{}, TBytes{1, 2, 3}, TBytes(whole.begin(), whole.end() - 3)}) {
    TImageCrop cleared = crop;
    cleared.Deserialize(damaged);
    EXPECT_EQ(cleared.RefWidth, 0);
    EXPECT_EQ(cleared.Rect, TRect{});
  }
}

// Lists the parameter names of a serialized block in their stored order.
std::vector<std::string> ParamNames(const TBytes& Block) {
  TCommParams params;
  params.Deserialize(Block);
  std::vector<std::string> names;
  for (size_t i = 0; i < params.Count(); ++i) names.push_back(params.Param(i).Name());
  return names;
}

TEST(ImageCropTest, FieldTableCarriesTheRectangleWithItsCorners) {
  TImageCrop crop;
  crop.RefWidth = 640;
  crop.RefHeight = 480;
  crop.Rect = Rect(1, 2, 30, 40);
  TCommParams params;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(crop, params));
  EXPECT_EQ(ParamNames(params.Serialize()), (std::vector<std::string>{"RefWidth", "RefHeight", "Rect"}));
  const TBytes rect = params.ReadBytesParam("Rect");
  // The rectangle is a nested block holding the four edges, then the two corners as blocks of X
  // and Y.
  EXPECT_EQ(ParamNames(rect),
            (std::vector<std::string>{"Left", "Top", "Right", "Bottom", "TopLeft", "BottomRight"}));
  TCommParams rectParams;
  ASSERT_TRUE(rectParams.Deserialize(rect));
  TCommParams corner;
  ASSERT_TRUE(corner.Deserialize(rectParams.ReadBytesParam("BottomRight")));
  EXPECT_EQ(corner.ReadIntegerParam("X"), 30);
  EXPECT_EQ(corner.ReadIntegerParam("Y"), 40);

  TImageCrop copy;
  ASSERT_TRUE(TRecordSerialization::DeserializeRecord(copy, TRecordSerialization::SerializeRecord(crop)));
  EXPECT_EQ(copy.Rect, crop.Rect);
  EXPECT_EQ(copy.RefHeight, 480);

  // The corners are read after the edges and set them again; a block without corners keeps the edges.
  TCommParams topLeft;
  topLeft.CreateIntegerParam("X", 5);
  topLeft.CreateIntegerParam("Y", 6);
  TCommParams edges;
  for (const char* edge : {"Left", "Top", "Right", "Bottom"}) edges.CreateIntegerParam(edge, 9);
  TRect read;
  // With edges only, all four sides read 9. Adding TopLeft then overrides Left and Top with 5 and
  // 6.
  ASSERT_TRUE(TRecordSerialization::DeserializeRecord(read, edges.Serialize()));
  EXPECT_EQ(read, Rect(9, 9, 9, 9));
  edges.CreateBytesParam("TopLeft", topLeft.Serialize());
  ASSERT_TRUE(TRecordSerialization::DeserializeRecord(read, edges.Serialize()));
  EXPECT_EQ(read, Rect(5, 6, 9, 9));

  // Record differences see crop changes.
  TImageCrop moved = crop;
  moved.Rect.Left = 3;
  TRecordDiffDataList diff;
  ASSERT_TRUE(TRecordDiffAnalyser::AnalyseDiff(crop, moved, diff));
  // A change inside the nested rectangle is named by its dotted path.
  EXPECT_EQ(diff.GetItem(0).FieldName, "Rect.Left");

  crop.SetDefaults();
  EXPECT_EQ(crop.Rect, TRect{});
  EXPECT_EQ(crop.RefWidth, 0);
}

TEST(MediaKindTest, NamesTravelInTheClassForm) {
  EXPECT_EQ(EnumToName(TMediaKind::mkVideo), "mkVideo");
  EXPECT_EQ(EnumToName(TMediaKind::mkMetadata), "mkMetadata");
  // The enum has three kinds, each named by its own identifier.
  EXPECT_EQ(EnumCount<TMediaKind>(), 3u);
}

}  // namespace
}  // namespace roamlens
