/*
 * Implements the pixel store of TFastDIB and its drawing helpers. SetSize validates depth and size
 * before replacing the buffer. Every later pixel access goes through Scanline, which maps a row
 * counted from the top to its place in either storage order. Pixel, SetPixel, FillRect and Draw
 * clip to the picture, and BilinearResize precomputes per-axis source pairs and weights in 8-bit
 * fixed point. MulDiv does the rounded 64-bit scaling that the text code uses for font metrics.
 */
#include "UFastDIB.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace roamlens {

namespace {

constexpr const char* SUnsupportedDepth = "Unsupported bitmap pixel depth";
constexpr const char* SBitmapTooLarge = "Bitmap size out of range";

}  // namespace

TFastDIB::TFastDIB(int32_t Width, int32_t Height, int32_t BitsPerPixel) { SetSize(Width, Height, BitsPerPixel); }

void TFastDIB::SetSize(int32_t Width, int32_t Height, int32_t BitsPerPixel) {
  // Every check comes before assign, so a throw leaves the picture as it was.
  if (BitsPerPixel != 24 && BitsPerPixel != 32) throw EBitmapError(SUnsupportedDepth);
  if (Width < 0 || Width > MaxDimension || Height < -MaxDimension || Height > MaxDimension)
    throw EBitmapError(SBitmapTooLarge);
  // Rows are padded to 4 bytes: width 3 at 24 bits is 9 bytes, rounded to (9 + 3) / 4 * 4 = 12.
  const int32_t stride = ((Width * (BitsPerPixel / 8)) + 3) / 4 * 4;
  const int64_t size = static_cast<int64_t>(stride) * (Height < 0 ? -Height : Height);
  if (size > MaxImageSize) throw EBitmapError(SBitmapTooLarge);
  FBits.assign(static_cast<size_t>(size), 0);
  FWidth = Width;
  FHeight = Height;
  FBitsPerPixel = BitsPerPixel;
  FRowStride = stride;
}

uint8_t* TFastDIB::Scanline(int32_t Y) {
  // A positive Height stores the bottom row first, so row Y from the top sits at |Height| - 1 - Y;
  // Y itself is not range-checked.
  const int32_t row = TopDown() ? Y : AbsHeight() - 1 - Y;
  return FBits.data() + static_cast<size_t>(row) * FRowStride;
}

const uint8_t* TFastDIB::Scanline(int32_t Y) const { return const_cast<TFastDIB*>(this)->Scanline(Y); }

TColorRGB TFastDIB::Pixel(int32_t X, int32_t Y) const {
  // A coordinate outside the picture reads as black.
  if (X < 0 || X >= FWidth || Y < 0 || Y >= AbsHeight()) return TColorRGB{};
  const uint8_t* p = Scanline(Y) + static_cast<size_t>(X) * BytesPerPixel();
  return TColorRGB{p[2], p[1], p[0]};
}

void TFastDIB::SetPixel(int32_t X, int32_t Y, TColorRGB Color) {
  if (X < 0 || X >= FWidth || Y < 0 || Y >= AbsHeight()) return;
  uint8_t* p = Scanline(Y) + static_cast<size_t>(X) * BytesPerPixel();
  p[0] = Color.B;
  p[1] = Color.G;
  p[2] = Color.R;
}

void TFastDIB::FillRect(const TRect& R, TColorRGB Color) {
  const int32_t left = std::max(R.Left, 0);
  const int32_t right = std::min(R.Right, FWidth);
  const int32_t top = std::max(R.Top, 0);
  const int32_t bottom = std::min(R.Bottom, AbsHeight());
  const int32_t bpp = BytesPerPixel();
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = Scanline(y) + static_cast<size_t>(left) * bpp;
    for (int32_t x = left; x < right; ++x, p += bpp) {
      p[0] = Color.B;
      p[1] = Color.G;
      p[2] = Color.R;
    }
  }
}

void TFastDIB::Draw(TFastDIB& Dest, int32_t X, int32_t Y) const {
  const int32_t left = std::max(X, 0);
  // The far edges are summed in 64 bits so an X or Y near the int32 limits cannot overflow before
  // the clamp.
  const int32_t right = std::min<int64_t>(static_cast<int64_t>(X) + FWidth, Dest.Width());
  const int32_t top = std::max(Y, 0);
  const int32_t bottom = std::min<int64_t>(static_cast<int64_t>(Y) + AbsHeight(), Dest.AbsHeight());
  if (left >= right || top >= bottom) return;
  const int32_t sbpp = BytesPerPixel();
  const int32_t dbpp = Dest.BytesPerPixel();
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* s = Scanline(y - Y) + static_cast<size_t>(left - X) * sbpp;
    uint8_t* d = Dest.Scanline(y) + static_cast<size_t>(left) * dbpp;
    // Equal depths copy the row at once; otherwise only blue, green and red move, and a 32-bit
    // destination's fourth byte keeps its value.
    if (sbpp == dbpp) {
      std::memcpy(d, s, static_cast<size_t>(right - left) * sbpp);
      continue;
    }
    for (int32_t x = left; x < right; ++x, s += sbpp, d += dbpp) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

namespace {

// For one destination coordinate: the two source coordinates and the weight of the second (0-256).
struct TSample {
  int32_t I0;
  int32_t I1;
  int32_t W;
};

std::vector<TSample> Samples(int32_t sourceSize, int32_t destSize) {
  std::vector<TSample> samples(static_cast<size_t>(destSize));
  const double scale = static_cast<double>(sourceSize) / destSize;
  for (int32_t i = 0; i < destSize; ++i) {
    // Destination pixel centres map onto source centres: shrinking 4 to 2 gives s = 0.5 and 2.5,
    // each halfway between two source pixels with W = 128, while enlarging clamps s at the edges.
    double s = (i + 0.5) * scale - 0.5;
    s = std::clamp(s, 0.0, static_cast<double>(sourceSize - 1));
    const auto i0 = static_cast<int32_t>(s);
    const int32_t i1 = std::min(i0 + 1, sourceSize - 1);
    samples[static_cast<size_t>(i)] = TSample{i0, i1, static_cast<int32_t>(std::lround((s - i0) * 256))};
  }
  return samples;
}

}  // namespace

void BilinearResize(const TFastDIB& Source, TFastDIB& Dest) {
  if (Source.Empty() || Dest.Empty()) return;
  const std::vector<TSample> xs = Samples(Source.Width(), Dest.Width());
  const std::vector<TSample> ys = Samples(Source.AbsHeight(), Dest.AbsHeight());
  const int32_t sbpp = Source.BytesPerPixel();
  const int32_t dbpp = Dest.BytesPerPixel();
  for (int32_t y = 0; y < Dest.AbsHeight(); ++y) {
    const TSample& sy = ys[static_cast<size_t>(y)];
    const uint8_t* row0 = Source.Scanline(sy.I0);
    const uint8_t* row1 = Source.Scanline(sy.I1);
    uint8_t* d = Dest.Scanline(y);
    for (int32_t x = 0; x < Dest.Width(); ++x, d += dbpp) {
      const TSample& sx = xs[static_cast<size_t>(x)];
      const uint8_t* p00 = row0 + static_cast<size_t>(sx.I0) * sbpp;
      const uint8_t* p01 = row0 + static_cast<size_t>(sx.I1) * sbpp;
      const uint8_t* p10 = row1 + static_cast<size_t>(sx.I0) * sbpp;
      const uint8_t* p11 = row1 + static_cast<size_t>(sx.I1) * sbpp;
      for (int c = 0; c < 3; ++c) {
        const int32_t top = p00[c] * (256 - sx.W) + p01[c] * sx.W;
        const int32_t bottom = p10[c] * (256 - sx.W) + p11[c] * sx.W;
        // The two weights each sum to 256, so the result is scaled by 65536; adding 32768 before
        // the shift rounds to nearest.
        d[c] = static_cast<uint8_t>((top * (256 - sy.W) + bottom * sy.W + 32768) >> 16);
      }
    }
  }
}

int32_t MulDiv(int32_t Number, int32_t Numerator, int32_t Denominator) {
  if (Denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(Number) * Numerator;
  // Rounding half away from zero is done on magnitudes: MulDiv(5, 1, 2) = 3 and MulDiv(-5, 1, 2) =
  // -3.
  const int64_t half = (Denominator < 0 ? -static_cast<int64_t>(Denominator) : Denominator) / 2;
  const bool negative = (product < 0) != (Denominator < 0);
  const int64_t magnitude = ((product < 0 ? -product : product) + half) /
                            (Denominator < 0 ? -static_cast<int64_t>(Denominator) : Denominator);
  const int64_t result = negative ? -magnitude : magnitude;
  // A result that does not fit int32 returns -1, as a zero denominator does.
  if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) return -1;
  return static_cast<int32_t>(result);
}

}  // namespace roamlens
