#pragma once
// Device-independent pictures of 24 or 32 bits per pixel in the memory layout of a Windows DIB, with
// the drawing state (font, colours) that text drawing reads, a copy-blit and a bilinear resize.

#include <cstdint>
#include <string>
#include <vector>

#include "UExceptions.h"
#include "URect.h"

namespace roamlens {

// Raised for a picture size or pixel depth this module cannot hold.
ROAMLENS_DECLARE_EXCEPTION(EBitmapError, Exception);

struct TColorRGB {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  friend bool operator==(const TColorRGB&, const TColorRGB&) = default;
};

// The font a picture draws text with, in the terms of a logical font: Height < 0 is the character
// (em) height in pixels, Height > 0 the cell height (ascent plus descent), 0 a default size.
struct TBitmapFont {
  static constexpr int32_t WeightDefault = 0;
  static constexpr int32_t WeightBold = 700;
  // Output qualities: plain black-and-white glyphs, or glyphs with smoothed edges.
  static constexpr int32_t QualityDefault = 0;
  static constexpr int32_t QualityNonAntialiased = 3;
  static constexpr int32_t QualityAntialiased = 4;
  static constexpr uint8_t DefaultCharset = 1;

  std::string FaceName;
  int32_t Height = 0;
  int32_t Orientation = 0;  // tenths of a degree; text is drawn horizontally whatever its value
  int32_t Weight = WeightDefault;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint8_t Charset = DefaultCharset;
  int32_t Quality = QualityDefault;
};

// A picture: Width x |Height| pixels, blue-green-red(-unused) bytes per pixel, each row padded to a
// multiple of 4 bytes. A positive Height stores the bottom row first, a negative one the top row
// first, as a DIB does. Copies copy the pixels and the drawing state.
class TFastDIB {
public:
  // The resolution text sizes in points are converted with.
  static constexpr int32_t PixelsPerInch = 96;
  static constexpr int32_t MaxDimension = 32767;
  static constexpr int64_t MaxImageSize = 1024LL * 1024 * 1024;

  TFastDIB() = default;
  // As SetSize.
  TFastDIB(int32_t Width, int32_t Height, int32_t BitsPerPixel = 24);

  // Reallocates to the size and depth (24 or 32), every pixel black. Raises EBitmapError for another
  // depth, a negative width or a dimension beyond MaxDimension.
  void SetSize(int32_t Width, int32_t Height, int32_t BitsPerPixel = 24);

  int32_t Width() const { return FWidth; }
  // Signed: negative for a top-down picture.
  int32_t Height() const { return FHeight; }
  int32_t AbsHeight() const { return FHeight < 0 ? -FHeight : FHeight; }
  bool TopDown() const { return FHeight < 0; }
  int32_t BitsPerPixel() const { return FBitsPerPixel; }
  int32_t BytesPerPixel() const { return FBitsPerPixel / 8; }
  int32_t RowStride() const { return FRowStride; }
  // Bytes of pixel data (RowStride x |Height|).
  int64_t ImageSize() const { return static_cast<int64_t>(FRowStride) * AbsHeight(); }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  TRect ClientRect() const { return Rect(0, 0, FWidth, AbsHeight()); }

  // The pixel data in memory order; nullptr for an empty picture.
  uint8_t* Bits() { return FBits.empty() ? nullptr : FBits.data(); }
  const uint8_t* Bits() const { return FBits.empty() ? nullptr : FBits.data(); }
  // The row that is Y-th from the top of the picture, whatever the storage order (0 <= Y < |Height|).
  uint8_t* Scanline(int32_t Y);
  const uint8_t* Scanline(int32_t Y) const;

  TColorRGB Pixel(int32_t X, int32_t Y) const;
  void SetPixel(int32_t X, int32_t Y, TColorRGB Color);
  // Fills the part of the rectangle that lies inside the picture.
  void FillRect(const TRect& R, TColorRGB Color);
  void Clear(TColorRGB Color) { FillRect(ClientRect(), Color); }

  // Copies this picture onto Dest with its top-left corner at (X, Y), clipped to Dest; converts
  // between 24 and 32 bits and between row orders.
  void Draw(TFastDIB& Dest, int32_t X, int32_t Y) const;

  // Drawing state, as a device context holds it.
  TBitmapFont Font;
  TColorRGB TextColor{0, 0, 0};
  TColorRGB BackgroundColor{255, 255, 255};
  bool OpaqueText = true;  // text cells are filled with BackgroundColor before the glyphs are drawn

private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FBitsPerPixel = 24;
  int32_t FRowStride = 0;
  std::vector<uint8_t> FBits;
};

// Resamples Source into Dest's current size and depth with bilinear interpolation (pixel centres
// aligned, edges clamped). An empty Source or Dest leaves Dest unchanged.
void BilinearResize(const TFastDIB& Source, TFastDIB& Dest);

// Windows' MulDiv: Number x Numerator / Denominator rounded half away from zero; -1 for a zero denominator.
int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator);

}  // namespace roamlens
