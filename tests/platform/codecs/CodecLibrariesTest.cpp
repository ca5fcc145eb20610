// The codec libraries, loaded from the program folder by name as the program loads them.

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UCodecLibraryAPI.h"

namespace {

// Owns one dlopen handle for lib<name>.so in ROAMLENS_BIN_DIR. RTLD_NOW resolves every symbol at
// load time, so an unresolved dependency shows up as Loaded() false; RTLD_LOCAL keeps the
// library's symbols out of the global lookup of later loads.
class TLoadedLibrary {
public:
  explicit TLoadedLibrary(const std::string& name)
      : FHandle(dlopen((std::string(ROAMLENS_BIN_DIR) + "/lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~TLoadedLibrary() {
    if (FHandle != nullptr) dlclose(FHandle);
  }
  // Copies are deleted so that no two objects dlclose the same handle.
  TLoadedLibrary(const TLoadedLibrary&) = delete;
  TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

  bool Loaded() const { return FHandle != nullptr; }
  // Looks up an exported symbol and casts it to the function pointer type T. A missing symbol
  // records a non-fatal failure naming it, and the pointer is returned either way.
  template <typename T>
  T Get(const std::string& name) const {
    void* symbol = dlsym(FHandle, name.c_str());
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<T>(symbol);
  }

private:
  // Null when the load failed; Loaded() and the destructor test for it.
  void* FHandle;
};

// A smooth picture whose pattern moves with `frame`, in the libraries' picture layout.
std::vector<uint8_t> MakePicture(int32_t width, int32_t height, int frame) {
  // Rows are TVXPictureStride(width) bytes apart, 3 bytes per pixel, and the bytes after each
  // row's last pixel stay 0. Channel 0 ramps along x and channel 1 along y, from 40 up to just
  // under 210, e.g. width 160 and x 80 give 40 + 80 * 170 / 160 = 125. Channel 2 is a sine of x
  // shifted by 3 pixels per frame, ranging 38 to 218, so consecutive frames differ like a moving
  // pattern.
  const int64_t stride = TVXPictureStride(width);
  std::vector<uint8_t> bits(static_cast<size_t>(stride * height), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &bits[static_cast<size_t>(y * stride + x * 3)];
      pixel[0] = static_cast<uint8_t>(40 + x * 170 / width);
      pixel[1] = static_cast<uint8_t>(40 + y * 170 / height);
      pixel[2] = static_cast<uint8_t>(128 + 90 * std::sin((x + 3.0 * frame) / 15.0));
    }
  return bits;
}

// Mean absolute difference over the `width` x `height` pixels both pictures share.
double MeanDifference(const std::vector<uint8_t>& a, int32_t aWidth, const std::vector<uint8_t>& b, int32_t bWidth,
                      int32_t width, int32_t height) {
  // Each picture is indexed with its own stride. A decoded picture wider than the source is
  // therefore compared only over the source's width x height. The uint8 operands are promoted to
  // int before subtracting, so abs sees the signed difference.
  const int64_t aStride = TVXPictureStride(aWidth);
  const int64_t bStride = TVXPictureStride(bWidth);
  double sum = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * 3; ++x) sum += std::abs(a[y * aStride + x] - b[y * bStride + x]);
  // Divides by the count of compared bytes, e.g. 160 x 120 x 3 = 57600.
  return sum / (static_cast<double>(width) * height * 3);
}

// Expected major and minor version of one library, looked up by its file name.
struct TVersionCase {
  const char* Library;
  int32_t Major;
  int32_t Minor;
};

// JPEG must report 1.0, H.264 and MPEG-4 1.1, and every library must report bugfix 0.
TEST(CodecLibraries, ReportTheVersionsTheProgramRequires) {
  for (const TVersionCase& c : {TVersionCase{"TVX32CodecJPEG", 1, 0}, TVersionCase{"TVX32CodecH264", 1, 1},
                                TVersionCase{"TVX32CodecMPEG4", 1, 1}}) {
    TLoadedLibrary library(c.Library);
    // dlerror gives the loader's reason when the library is missing or a dependency is unresolved.
    ASSERT_TRUE(library.Loaded()) << c.Library << ": " << dlerror();
    EXPECT_EQ(library.Get<TVXGetVersionProc>("GetMajorVersion")(), c.Major) << c.Library;
    EXPECT_EQ(library.Get<TVXGetVersionProc>("GetMinorVersion")(), c.Minor) << c.Library;
    EXPECT_EQ(library.Get<TVXGetVersionProc>("GetBugfixVersion")(), 0) << c.Library;
  }
}

// The library is loaded when the fixture is constructed. SetUp checks the load and creates one
// encoder and one decoder, which every test reuses for several calls. TearDown frees them only if
// the library loaded.
class JPEGLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FLibrary.Loaded()) << dlerror();
    FEncoder = FLibrary.Get<TJPEGCreateEncoderProc>("JPEGCreateEncoder")();
    FDecoder = FLibrary.Get<TJPEGCreateDecoderProc>("JPEGCreateDecoder")();
    ASSERT_NE(FEncoder, nullptr);
    ASSERT_NE(FDecoder, nullptr);
  }
  void TearDown() override {
    if (FLibrary.Loaded()) {
      FLibrary.Get<TJPEGFreeEncoderProc>("JPEGFreeEncoder")(FEncoder);
      FLibrary.Get<TJPEGFreeDecoderProc>("JPEGFreeDecoder")(FDecoder);
    }
  }
  // Gives the encoder the raw size plus 1024 bytes as room. `len` goes in as the room and comes
  // back as the bytes written, and the vector is cut to that length.
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& bits, int32_t width, int32_t height, int32_t quality) {
    // Callers reserve the raw picture size plus a margin.
    std::vector<uint8_t> out(bits.size() + 1024);
    int32_t len = static_cast<int32_t>(out.size());
    EXPECT_EQ(Encode(bits.data(), width, height, quality, out.data(), &len), 1);
    out.resize(static_cast<size_t>(len));
    return out;
  }
  // Always passes the BGR24 DIB layout that MakePicture produces; `len` is in/out as above.
  int32_t Encode(const void* bits, int32_t width, int32_t height, int32_t quality, void* out, int32_t* len) {
    return FLibrary.Get<TJPEGEncodeProc>("JPEGEncode")(FEncoder, bits, width, height, TVX_PICTURE_BGR24_DIB,
                                                       quality, out, len);
  }
  // The size of `out` is passed as the decoder's room; the width and height it reports come back
  // through the references.
  int32_t Decode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out, int32_t& width, int32_t& height) {
    return FLibrary.Get<TJPEGDecodeProc>("JPEGDecode")(FDecoder, jpeg.data(), static_cast<int32_t>(jpeg.size()),
                                                       out.data(), static_cast<int32_t>(out.size()),
                                                       TVX_PICTURE_BGR24_DIB, &width, &height);
  }

  // Created from its initializer before SetUp runs, which is why SetUp can only check Loaded().
  TLoadedLibrary FLibrary{"TVX32CodecJPEG"};
  void* FEncoder = nullptr;
  void* FDecoder = nullptr;
};

TEST_F(JPEGLibrary, EncodesAndDecodesBackClose) {
  // 101 x 37 has padded rows; the encoder object is reused across pictures.
  for (auto [width, height] : {std::pair{160, 120}, std::pair{101, 37}}) {
    const std::vector<uint8_t> bits = MakePicture(width, height, 0);
    const std::vector<uint8_t> jpeg = Encode(bits, width, height, 90);
    // A JPEG stream starts with the SOI marker FF D8.
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    int32_t headerWidth = 0, headerHeight = 0;
    // JPEGRead parses only the header and must report the size the picture was encoded with.
    ASSERT_EQ(FLibrary.Get<TJPEGReadProc>("JPEGRead")(FDecoder, jpeg.data(), static_cast<int32_t>(jpeg.size()),
                                                      &headerWidth, &headerHeight),
              1);
    EXPECT_EQ(headerWidth, width);
    EXPECT_EQ(headerHeight, height);

    // The same size as the source, so decoding writes rows with the same padded stride.
    std::vector<uint8_t> decoded(bits.size());
    int32_t decodedWidth = 0, decodedHeight = 0;
    ASSERT_EQ(Decode(jpeg, decoded, decodedWidth, decodedHeight), 1);
    EXPECT_EQ(decodedWidth, width);
    EXPECT_EQ(decodedHeight, height);
    // At quality 90 the smooth picture must come back within a mean error of 4 per byte.
    EXPECT_LT(MeanDifference(bits, width, decoded, width, width, height), 4.0) << width;
  }
}

TEST_F(JPEGLibrary, NeverWritesPastTheRoomGiven) {
  const std::vector<uint8_t> bits = MakePicture(160, 120, 0);
  // 200 bytes are far too few for a 160 x 120 picture at quality 90, so the encoder must fail; the
  // 64 bytes past `room` are filled with 0xAB and must stay unchanged.
  constexpr int32_t room = 200;
  std::vector<uint8_t> out(room + 64, 0xAB);
  int32_t len = room;
  EXPECT_EQ(Encode(bits.data(), 160, 120, 90, out.data(), &len), 0);
  for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << i;
  // The encoder object stays usable after the failure.
  EXPECT_FALSE(Encode(bits, 160, 120, 50).empty());

  const std::vector<uint8_t> jpeg = Encode(bits, 160, 120, 50);
  // One byte short of a full picture: the decoder must refuse it rather than write a partial
  // picture.
  std::vector<uint8_t> small(bits.size() - 1, 0xAB);
  int32_t width = 0, height = 0;
  EXPECT_EQ(Decode(jpeg, small, width, height), 0);
}

TEST_F(JPEGLibrary, RefusesBadArgumentsAndDamagedDataWithoutEndingTheProcess) {
  const std::vector<uint8_t> bits = MakePicture(16, 16, 0);
  std::vector<uint8_t> out(4096);
  int32_t len = static_cast<int32_t>(out.size());
  // Refused in turn: width 0, a layout value other than TVX_PICTURE_BGR24_DIB, and a null encoder.
  EXPECT_EQ(Encode(bits.data(), 0, 16, 90, out.data(), &len), 0);
  EXPECT_EQ(FLibrary.Get<TJPEGEncodeProc>("JPEGEncode")(FEncoder, bits.data(), 16, 16, 7, 90, out.data(), &len), 0);
  EXPECT_EQ(FLibrary.Get<TJPEGEncodeProc>("JPEGEncode")(nullptr, bits.data(), 16, 16, TVX_PICTURE_BGR24_DIB, 90,
                                                        out.data(), &len),
            0);

  const std::vector<uint8_t> jpeg = Encode(bits, 16, 16, 90);
  std::vector<uint8_t> decoded(4096);
  int32_t width = 0, height = 0;
  // Each input is rejected by both Decode and JPEGRead with 0.
  const std::vector<std::vector<uint8_t>> damaged = {
      {0x00, 0x01, 0x02, 0x03},                                // not a JPEG
      {0xFF, 0xD8},                                            // start marker only
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20),  // header cut short
  };
  for (const auto& data : damaged) {
    EXPECT_EQ(Decode(data, decoded, width, height), 0);
    EXPECT_EQ(FLibrary.Get<TJPEGReadProc>("JPEGRead")(FDecoder, data.data(), static_cast<int32_t>(data.size()),
                                                      &width, &height),
              0);
  }
  // A picture cut inside its coded data still decodes (libjpeg fills the rest) and the decoder stays usable.
  const std::vector<uint8_t> cut(jpeg.begin(), jpeg.end() - jpeg.size() / 3);
  // The result of the cut decode is not checked; only the full decode that follows must succeed.
  Decode(cut, decoded, width, height);
  EXPECT_EQ(Decode(jpeg, decoded, width, height), 1);
}

struct TVideoCase {
  const char* Library;
  const char* Prefix;
  uint16_t IFrameType;  // the frame types the program labels the library's pictures with
  uint16_t PFrameType;
};

class VideoLibrary : public ::testing::TestWithParam<TVideoCase> {
protected:
  // Joins the case's prefix to the name, e.g. "H264" + "CreateEncoder" gives "H264CreateEncoder".
  template <typename T>
  T Entry(const char* name) const {
    return FLibrary.Get<T>(std::string(GetParam().Prefix) + name);
  }
  uint16_t FrameTypeOf(int32_t pictureType) const {
    if (pictureType == TVX_PICTURE_TYPE_I) return GetParam().IFrameType;
    if (pictureType == TVX_PICTURE_TYPE_P) return GetParam().PFrameType;
    return 0;
  }

  TLoadedLibrary FLibrary{GetParam().Library};
};

TEST_P(VideoLibrary, EncodesOnePictureAtATimeAndDecodesItBack) {
  ASSERT_TRUE(FLibrary.Loaded()) << dlerror();
  constexpr int32_t width = 160, height = 120, pictures = 30, iDistance = 10;
  void* encoder = Entry<TVideoCreateEncoderProc>("CreateEncoder")();
  void* decoder = Entry<TVideoCreateDecoderProc>("CreateDecoder")();
  ASSERT_NE(encoder, nullptr);
  ASSERT_NE(decoder, nullptr);
  const TVXEncodingParameters parameters{width, height, 20, TVX_RATE_CONTROL_QUALITY, 1048576, 80, iDistance};
  ASSERT_EQ(Entry<TVideoSetGeneralEncodingParametersProc>("SetGeneralEncodingParameters")(encoder, parameters), 1);

  std::vector<uint8_t> decoded(static_cast<size_t>(TVXPictureStride(width) * height));
  for (int i = 0; i < pictures; ++i) {
    const std::vector<uint8_t> bits = MakePicture(width, height, i);
    std::vector<uint8_t> coded(bits.size() + 1024);
    int32_t len = static_cast<int32_t>(coded.size());
    // EncodeData reports in `len` the size of the coded picture waiting in the encoder, and
    // GetEncodedData then copies it out. Requiring len > 0 after each call means the encoder may
    // not hold pictures back.
    ASSERT_EQ(Entry<TVideoEncodeDataProc>("EncodeData")(encoder, bits.data(), static_cast<int32_t>(bits.size()), &len),
              TVX_ENCODE_OK);
    ASSERT_GT(len, 0) << "picture " << i << " gave no coded picture at once";
    int32_t pictureType = -1;
    ASSERT_EQ(Entry<TVideoGetEncodedDataProc>("GetEncodedData")(encoder, coded.data(), len, &pictureType), 1);
    coded.resize(static_cast<size_t>(len));
    const uint16_t expected = i % iDistance == 0 ? GetParam().IFrameType : GetParam().PFrameType;
    EXPECT_EQ(FrameTypeOf(pictureType), expected) << "picture " << i;

    int32_t decodedType = -1;
    // Every coded picture must decode to a full picture at once, of the same type it was encoded
    // as.
    ASSERT_EQ(Entry<TVideoDecodeDataProc>("DecodeData")(decoder, coded.data(), len, decoded.data(),
                                                        static_cast<int32_t>(decoded.size()), &decodedType),
              TVX_DECODE_PICTURE)
        << "picture " << i;
    EXPECT_EQ(FrameTypeOf(decodedType), expected) << "picture " << i;
    EXPECT_LT(MeanDifference(bits, width, decoded, width, width, height), 4.0) << "picture " << i;
  }
  int32_t decodedWidth = 0, decodedHeight = 0;
  // After the stream the decoder must report the size the encoder was set to.
  EXPECT_EQ(Entry<TVideoGetVideoParametersProc>("GetVideoParameters")(decoder, &decodedWidth, &decodedHeight), 1);
  EXPECT_EQ(decodedWidth, width);
  EXPECT_EQ(decodedHeight, height);
  Entry<TVideoFreeEncoderProc>("FreeEncoder")(encoder);
  Entry<TVideoFreeDecoderProc>("FreeDecoder")(decoder);
}

TEST_P(VideoLibrary, OddSizesAndUnknownSizesAreServed) {
  ASSERT_TRUE(FLibrary.Loaded()) << dlerror();
  constexpr int32_t width = 101, height = 75;
  void* encoder = Entry<TVideoCreateEncoderProc>("CreateEncoder")();
  void* decoder = Entry<TVideoCreateDecoderProc>("CreateDecoder")();
  const TVXEncodingParameters parameters{width, height, 25, TVX_RATE_CONTROL_BITRATE, 2000000, 70, 20};
  ASSERT_EQ(Entry<TVideoSetGeneralEncodingParametersProc>("SetGeneralEncodingParameters")(encoder, parameters), 1);
  const std::vector<uint8_t> bits = MakePicture(width, height, 0);
  std::vector<uint8_t> coded(bits.size() + 1024);
  int32_t len = static_cast<int32_t>(coded.size());
  ASSERT_EQ(Entry<TVideoEncodeDataProc>("EncodeData")(encoder, bits.data(), static_cast<int32_t>(bits.size()), &len),
            TVX_ENCODE_OK);
  int32_t pictureType = 0;
  ASSERT_EQ(Entry<TVideoGetEncodedDataProc>("GetEncodedData")(encoder, coded.data(), len, &pictureType), 1);

  // A caller that does not know the size yet asks with no room, learns it, then collects the picture.
  int32_t decodedType = 0;
  // With no buffer the decoder keeps the picture and answers NEED_BUFFER. GetVideoParameters then
  // gives the size, and a second call with no input delivers the kept picture.
  ASSERT_EQ(Entry<TVideoDecodeDataProc>("DecodeData")(decoder, coded.data(), len, nullptr, 0, &decodedType),
            TVX_DECODE_NEED_BUFFER);
  int32_t decodedWidth = 0, decodedHeight = 0;
  ASSERT_EQ(Entry<TVideoGetVideoParametersProc>("GetVideoParameters")(decoder, &decodedWidth, &decodedHeight), 1);
  EXPECT_EQ(decodedWidth, width + 1);  // 4:2:0 pictures have even sides; the extra column repeats the last
  EXPECT_EQ(decodedHeight, height + 1);
  // Sized for the decoded width, 102 here, whose stride differs from the source's.
  std::vector<uint8_t> decoded(static_cast<size_t>(TVXPictureStride(decodedWidth) * decodedHeight));
  ASSERT_EQ(Entry<TVideoDecodeDataProc>("DecodeData")(decoder, nullptr, 0, decoded.data(),
                                                      static_cast<int32_t>(decoded.size()), &decodedType),
            TVX_DECODE_PICTURE);
  EXPECT_EQ(decodedType, TVX_PICTURE_TYPE_I);
  // Only the source's 101 x 75 pixels are compared, each picture with its own stride.
  EXPECT_LT(MeanDifference(bits, width, decoded, decodedWidth, width, height), 4.0);
  Entry<TVideoFreeEncoderProc>("FreeEncoder")(encoder);
  Entry<TVideoFreeDecoderProc>("FreeDecoder")(decoder);
}

TEST_P(VideoLibrary, RefusesWhatItCannotServe) {
  ASSERT_TRUE(FLibrary.Loaded()) << dlerror();
  void* encoder = Entry<TVideoCreateEncoderProc>("CreateEncoder")();
  void* decoder = Entry<TVideoCreateDecoderProc>("CreateDecoder")();
  const std::vector<uint8_t> bits = MakePicture(32, 32, 0);
  int32_t len = 0;
  // Encoding before SetGeneralEncodingParameters must report NOT_INITIALIZED.
  EXPECT_EQ(Entry<TVideoEncodeDataProc>("EncodeData")(encoder, bits.data(), static_cast<int32_t>(bits.size()), &len),
            TVX_ENCODE_NOT_INITIALIZED);
  const auto setParameters = Entry<TVideoSetGeneralEncodingParametersProc>("SetGeneralEncodingParameters");
  // Width 0 and width 100000 are refused; only the 32 x 32 setting is accepted.
  EXPECT_EQ(setParameters(encoder, TVXEncodingParameters{0, 32, 20, 0, 0, 70, 20}), 0);
  EXPECT_EQ(setParameters(encoder, TVXEncodingParameters{100000, 32, 20, 0, 0, 70, 20}), 0);
  ASSERT_EQ(setParameters(encoder, TVXEncodingParameters{32, 32, 20, 0, 0, 70, 20}), 1);
  // One byte less than the picture size set above is refused as a bad argument.
  EXPECT_EQ(Entry<TVideoEncodeDataProc>("EncodeData")(encoder, bits.data(), static_cast<int32_t>(bits.size()) - 1,
                                                      &len),
            TVX_ENCODE_BAD_ARGUMENT);
  EXPECT_EQ(Entry<TVideoEncodeDataProc>("EncodeData")(nullptr, bits.data(), 1, &len), TVX_ENCODE_NOT_INITIALIZED);

  // Noise is refused or awaits more data; it never yields a picture or ends the process.
  std::vector<uint8_t> out(4096);
  int32_t type = 0;
  // A short sequence of arbitrary bytes; any result but a picture passes.
  const std::vector<uint8_t> noise = {0x00, 0x00, 0x01, 0x65, 0xFF, 0x13, 0x77, 0x00, 0x00, 0x01, 0xB6, 0x42};
  EXPECT_NE(Entry<TVideoDecodeDataProc>("DecodeData")(decoder, noise.data(), static_cast<int32_t>(noise.size()),
                                                      out.data(), static_cast<int32_t>(out.size()), &type),
            TVX_DECODE_PICTURE);
  // A null input with length -1 must be refused as a bad argument.
  EXPECT_EQ(Entry<TVideoDecodeDataProc>("DecodeData")(decoder, nullptr, -1, out.data(), 1, &type),
            TVX_DECODE_BAD_ARGUMENT);
  int32_t w = 0, h = 0;
  // Nothing was decoded, so the decoder has no size to report and returns 0.
  EXPECT_EQ(Entry<TVideoGetVideoParametersProc>("GetVideoParameters")(decoder, &w, &h), 0);
  Entry<TVideoFreeEncoderProc>("FreeEncoder")(encoder);
  Entry<TVideoFreeDecoderProc>("FreeDecoder")(decoder);
}

// Runs the video tests once per library; the name generator labels each run with its prefix.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoLibrary,
                         ::testing::Values(TVideoCase{"TVX32CodecH264", "H264", 300, 301},
                                           TVideoCase{"TVX32CodecMPEG4", "MPEG4", 101, 102}),
                         [](const auto& info) { return std::string(info.param.Prefix); });

TEST(CodecLibraries, H264DecodingSpeedTakesItsThreeSettings) {
  TLoadedLibrary library("TVX32CodecH264");
  ASSERT_TRUE(library.Loaded()) << dlerror();
  void* decoder = library.Get<TVideoCreateDecoderProc>("H264CreateDecoder")();
  const auto change = library.Get<TVideoChangeVideoDecodingSpeedProc>("H264ChangeVideoDecodingSpeed");
  // Speeds 0 to 2 are accepted; 3 and a null decoder are refused with 0.
  for (int32_t speed : {0, 1, 2}) EXPECT_EQ(change(decoder, speed), 1) << speed;
  EXPECT_EQ(change(decoder, 3), 0);
  EXPECT_EQ(change(nullptr, 0), 0);
  library.Get<TVideoFreeDecoderProc>("H264FreeDecoder")(decoder);
}

}  // namespace
