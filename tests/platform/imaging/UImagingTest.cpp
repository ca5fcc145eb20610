#include <gtest/gtest.h>

#include "UBitmapText.h"
#include "UFastDIB.h"

namespace roamlens {
namespace {

using namespace DrawTextFlags;

constexpr TColorRGB Black{0, 0, 0};
constexpr TColorRGB White{255, 255, 255};
constexpr TColorRGB Gray{128, 128, 128};

TEST(FastDIBTest, RowOrderAndStride) {
  TFastDIB bottomUp(5, 3);
  TFastDIB topDown(5, -3);
  EXPECT_EQ(bottomUp.RowStride(), 16);  // 15 bytes padded to 4
  EXPECT_EQ(bottomUp.ImageSize(), 48);
  bottomUp.SetPixel(1, 0, White);
  topDown.SetPixel(1, 0, White);
  // The top row of a bottom-up picture is the last one in memory.
  EXPECT_EQ(bottomUp.Bits()[2 * 16 + 3], 255);
  EXPECT_EQ(topDown.Bits()[3], 255);
  // Drawing converts the row order and the depth.
  TFastDIB wide(5, 3, 32);
  topDown.Draw(wide, 0, 0);
  EXPECT_EQ(wide.Pixel(1, 0), White);
  EXPECT_EQ(wide.Pixel(1, 1), Black);
  EXPECT_THROW(TFastDIB(5, 3, 16), EBitmapError);
  EXPECT_THROW(TFastDIB(-1, 3), EBitmapError);
  EXPECT_THROW(TFastDIB(40000, 3), EBitmapError);
}

TEST(FastDIBTest, DrawClipsAtTheEdges) {
  TFastDIB source(4, 4);
  source.Clear(White);
  TFastDIB dest(6, 6);
  source.Draw(dest, 4, -2);
  EXPECT_EQ(dest.Pixel(4, 0), White);
  EXPECT_EQ(dest.Pixel(5, 1), White);
  EXPECT_EQ(dest.Pixel(4, 2), Black);
  EXPECT_EQ(dest.Pixel(3, 0), Black);
  source.Draw(dest, 100, 100);  // entirely outside: nothing
}

TEST(FastDIBTest, BilinearResizeKeepsFlatAreasAndBlendsEdges) {
  TFastDIB source(4, 2);
  source.FillRect(Rect(0, 0, 2, 2), Black);
  source.FillRect(Rect(2, 0, 4, 2), White);
  TFastDIB dest(8, -4);
  BilinearResize(source, dest);
  EXPECT_EQ(dest.Pixel(0, 0), Black);
  EXPECT_EQ(dest.Pixel(7, 3), White);
  const TColorRGB middle = dest.Pixel(4, 2);
  EXPECT_GT(middle.R, 0);
  EXPECT_LT(middle.R, 255);
  // Shrinking a flat picture gives the same colour.
  TFastDIB flat(64, 48);
  flat.Clear(Gray);
  TFastDIB small(10, 7);
  BilinearResize(flat, small);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(small.Pixel(x, y), Gray);
}

TEST(FastDIBTest, MulDivRoundsLikeWindows) {
  struct Case {
    int32_t a, b, c, expected;
  };
  const Case cases[] = {{20, 96, 72, 27}, {10, 96, 72, 13}, {-20, 96, 72, -27}, {3, 1, 2, 2},
                        {-3, 1, 2, -2},   {5, 5, 0, -1},    {1 << 30, 8, 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// The bounding box of the pixels that are not black.
TRect InkBox(const TFastDIB& bitmap) {
  TRect box{bitmap.Width(), bitmap.AbsHeight(), 0, 0};
  for (int y = 0; y < bitmap.AbsHeight(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (!(bitmap.Pixel(x, y) == Black)) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1);
        box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

TFastDIB TextPicture() {
  TFastDIB bitmap(200, 100);
  bitmap.Clear(Black);
  bitmap.BackgroundColor = Black;
  bitmap.TextColor = Gray;
  bitmap.Font.FaceName = "Segoe UI";
  bitmap.Font.Height = -MulDiv(20, TFastDIB::PixelsPerInch, 72);
  bitmap.Font.Weight = TBitmapFont::WeightBold;
  bitmap.Font.Quality = TBitmapFont::QualityAntialiased;
  return bitmap;
}

TEST(BitmapTextTest, CentredLinesStartAtTheTopWithoutSingleLine) {
  TFastDIB bitmap = TextPicture();
  const int32_t height = DrawText(bitmap, "Hi\r\n\r\nHi", Rect(0, 10, 200, 100), dtCenter | dtVCenter);
  ASSERT_GT(height, 0) << "font file " << ResolveFontFile(bitmap.Font) << " missing";
  const TRect box = InkBox(bitmap);
  EXPECT_GE(box.Top, 10);  // the vertical centre flag is ignored for several lines
  EXPECT_LT(box.Top, 10 + height / 3);
  // Horizontally centred: the same margin on both sides, within a pixel or two of glyph bearing.
  EXPECT_NEAR(box.Left, 200 - box.Right, 3);
  // Three lines: the second one blank, so ink appears in two separated bands.
  int32_t bands = 0;
  bool inBand = false;
  for (int y = 0; y < 100; ++y) {
    bool ink = false;
    for (int x = 0; x < 200 && !ink; ++x) ink = !(bitmap.Pixel(x, y) == Black);
    if (ink && !inBand) ++bands;
    inBand = ink;
  }
  EXPECT_EQ(bands, 2);
  // Antialiased: some edge pixels lie between black and the text colour.
  bool partial = false;
  for (int y = box.Top; y < box.Bottom && !partial; ++y)
    for (int x = box.Left; x < box.Right && !partial; ++x) {
      const uint8_t r = bitmap.Pixel(x, y).R;
      partial = r > 0 && r < 128;
    }
  EXPECT_TRUE(partial);
}

TEST(BitmapTextTest, SingleLineCentresVerticallyAndClips) {
  TFastDIB bitmap = TextPicture();
  int32_t width = 0;
  int32_t lineHeight = 0;
  ASSERT_TRUE(MeasureText(bitmap, "Hi", width, lineHeight));
  EXPECT_GT(lineHeight, 27);  // ascent plus descent of a 27-pixel em
  EXPECT_LT(lineHeight, 40);
  DrawText(bitmap, "Hi", Rect(0, 0, 200, 100), dtCenter | dtVCenter | dtSingleLine);
  const TRect box = InkBox(bitmap);
  EXPECT_GT(box.Top, 30);
  EXPECT_LT(box.Bottom, 70);

  TFastDIB clipped = TextPicture();
  DrawText(clipped, "Hi there, a long line", Rect(50, 0, 100, 100), dtLeft);
  const TRect clippedBox = InkBox(clipped);
  EXPECT_GE(clippedBox.Left, 50);
  EXPECT_LE(clippedBox.Right, 100);
}

TEST(BitmapTextTest, NonAntialiasedQualityDrawsOnlyFullPixels) {
  TFastDIB bitmap = TextPicture();
  bitmap.Font.Quality = TBitmapFont::QualityNonAntialiased;
  bitmap.TextColor = White;
  DrawText(bitmap, "Wg", Rect(0, 0, 200, 100), dtLeft);
  int32_t lit = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint8_t r = bitmap.Pixel(x, y).R;
      ASSERT_TRUE(r == 0 || r == 255);
      lit += r == 255;
    }
  EXPECT_GT(lit, 50);
}

}  // namespace
}  // namespace roamlens
