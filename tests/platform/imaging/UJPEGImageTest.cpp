/*
 * Tests the module's JPEG decoder: a colour picture made by the module's own compressor and a
 * grayscale one built directly with libjpeg both come back as 24-bit pictures. A set of empty,
 * foreign, cut, damaged or too-wide inputs must each be refused and leave the destination picture
 * as it was. GrayJPEG writes through libjpeg's memory destination, which allocates the buffer
 * itself, so the bytes are copied out and that buffer freed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "UJPEGImage.h"

namespace roamlens {
namespace {

// A grayscale JPEG, as some cameras send them; the compressor of the module writes colour only.
TBytes GrayJPEG(int Width, int Height, uint8_t Level) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows memory itself; size holds the written length only once
  // jpeg_finish_compress has run.
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = static_cast<JDIMENSION>(Width);
  info.image_height = static_cast<JDIMENSION>(Height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // jpeg_set_defaults reads in_color_space, so components and colour space must be set before it.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(Width), Level);
  while (info.next_scanline < info.image_height) {
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The libjpeg buffer is copied into the result and then released with free, as the memory
  // destination requires.
  TBytes result(memory, memory + size);
  std::free(memory);
  return result;
}

TEST(JPEGImageTest, DecompressReadsColourAndGrayPicturesAt24Bits) {
  TFastDIB source(20, 12, 32);
  source.Clear(TColorRGB{200, 40, 90});
  TJPEGImage jpeg;
  jpeg.CompressionQuality = 90;
  TBytes colour;
  ASSERT_TRUE(jpeg.Compress(source, colour));

  TFastDIB picture;
  ASSERT_TRUE(jpeg.Decompress(colour, picture));
  EXPECT_EQ(picture.Width(), 20);
  EXPECT_EQ(picture.AbsHeight(), 12);
  EXPECT_EQ(picture.BitsPerPixel(), 24);
  const TColorRGB c = picture.Pixel(10, 6);
  // A tolerance of 6 allows for the lossy round trip at quality 90.
  EXPECT_NEAR(c.R, 200, 6);
  EXPECT_NEAR(c.G, 40, 6);
  EXPECT_NEAR(c.B, 90, 6);

  ASSERT_TRUE(jpeg.Decompress(GrayJPEG(9, 5, 77), picture));
  EXPECT_EQ(picture.Width(), 9);
  // The test expects the gray level copied unchanged into all three channels.
  EXPECT_EQ(picture.Pixel(4, 2), (TColorRGB{77, 77, 77}));
}

TEST(JPEGImageTest, DecompressRefusesDamagedOrOversizedPicturesAndKeepsThePicture) {
  TFastDIB source(32, 32, 24);
  source.Clear(TColorRGB{10, 20, 30});
  TJPEGImage jpeg;
  TBytes good;
  ASSERT_TRUE(jpeg.Compress(source, good));

  struct Case {
    const char* name;
    TBytes data;
    int32_t maxDimension;
  };
  TBytes corrupt = good;
  // Fills the second half with 0xFF but spares the last two bytes, the end marker, so the headers
  // still parse while the scan is broken.
  for (size_t i = corrupt.size() / 2; i < corrupt.size() - 2; ++i) corrupt[i] = 0xFF;
  const std::vector<Case> cases = {
      {"empty", TBytes{}, TFastDIB::MaxDimension},
      {"not a JPEG", TBytes{'G', 'I', 'F', '8', '9', 'a'}, TFastDIB::MaxDimension},
      {"header only", TBytes(good.begin(), good.begin() + 200), TFastDIB::MaxDimension},
      {"truncated", TBytes(good.begin(), good.end() - 40), TFastDIB::MaxDimension},
      {"damaged scan", corrupt, TFastDIB::MaxDimension},
      {"wider than allowed", good, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFastDIB picture(3, 2, 24);
    picture.Clear(TColorRGB{1, 2, 3});
    // Every case must fail and leave the 3×2 picture's size and pixels untouched.
    EXPECT_FALSE(jpeg.Decompress(c.data, picture, c.maxDimension));
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Pixel(2, 1), (TColorRGB{1, 2, 3}));
  }
  TFastDIB picture;
  // The same 32-wide picture passes at a limit of 32, so the limit is inclusive, while 31 was
  // refused above.
  EXPECT_TRUE(jpeg.Decompress(good, picture, 32));
  // Padding some cameras leave before the end marker is skipped, not refused.
  TBytes padded = good;
  // Three zero bytes go just before the two-byte end marker.
  padded.insert(padded.end() - 2, {0x00, 0x00, 0x00});
  TFastDIB fromPadded;
  EXPECT_TRUE(jpeg.Decompress(padded, fromPadded));
  EXPECT_EQ(fromPadded.Pixel(5, 5), picture.Pixel(5, 5));
}

}  // namespace
}  // namespace roamlens
