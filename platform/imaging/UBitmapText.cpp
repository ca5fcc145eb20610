/*
 * Renders and measures UTF-8 text on a TFastDIB with FreeType, choosing one of four font files by
 * the picture font's weight and italic flag. A process-wide cache opens FreeType and each font
 * file once. MeasureText and DrawText hold the cache's lock for their whole run, because the
 * face's size and glyph slot are set per call and reused by every helper. Each call sizes the face
 * from the font's Height, splits the text into lines and measures each line by summing rounded
 * glyph advances. When drawing, it also aligns each line, optionally fills its cell and blends
 * each rendered glyph into the picture inside a clip rectangle.
 */
#include "UBitmapText.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "UText.h"

namespace roamlens {

namespace {

constexpr const char* FontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* SansRegular = "DejaVuSans.ttf";
constexpr const char* SansBold = "DejaVuSans-Bold.ttf";
constexpr const char* SansOblique = "DejaVuSans-Oblique.ttf";
constexpr const char* SansBoldOblique = "DejaVuSans-BoldOblique.ttf";
// Weights from this one up pick the bold face, as font mapping does.
constexpr int32_t BoldThreshold = 600;
// The em height of a font that asks for the default size.
constexpr int32_t DefaultEmPixels = 16;

// FreeType and the faces it has opened, shared by every thread under one lock (neither a library
// nor a face may be used by two threads at once).
class TFontCache {
public:
  // Runs at static destruction and closes every face that opened (nullptr entries are failed
  // opens) before the library that owns them.
  ~TFontCache() {
    for (auto& [path, face] : FFaces)
      if (face != nullptr) FT_Done_Face(face);
    if (FLibrary != nullptr) FT_Done_FreeType(FLibrary);
  }

  std::mutex Lock;

  // Under Lock. nullptr when the file cannot be opened as a font.
  FT_Face Face(const std::string& path) {
    // FreeType starts on the first request; a failed start leaves FLibrary null, so the next call
    // tries again.
    if (FLibrary == nullptr && FT_Init_FreeType(&FLibrary) != 0) {
      FLibrary = nullptr;
      return nullptr;
    }
    // A path is opened at most once: a failed open is stored as nullptr, so a missing file is not
    // retried on every draw.
    auto found = FFaces.find(path);
    if (found != FFaces.end()) return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(FLibrary, path.c_str(), 0, &face) != 0) face = nullptr;
    FFaces.emplace(path, face);
    return face;
  }

private:
  FT_Library FLibrary = nullptr;
  std::map<std::string, FT_Face> FFaces;
};

TFontCache& Fonts() {
  static TFontCache cache;
  return cache;
}

struct TLineMetrics {
  int32_t Ascent = 0;
  int32_t Height = 0;
};

// Sizes the face for the font and gives the line's ascent and height (the Windows ascent and
// descent of the face, as a text cell has them). False when the face cannot take the size.
bool SizeFace(FT_Face face, const TBitmapFont& font, TLineMetrics& metrics) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // A zero units-per-EM falls back to 2048 so the scalings below never divide by zero.
  const int32_t unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  int32_t ascentUnits = face->ascender;
  int32_t descentUnits = -face->descender;
  // FreeType marks an absent OS/2 table with version 0xFFFF; the face's own ascender and descender
  // then stand in.
  if (os2 != nullptr && os2->version != 0xFFFF) {
    ascentUnits = os2->usWinAscent;
    descentUnits = os2->usWinDescent;
  }
  // Example for Height = 24 with ascent 1900 and descent 500 units of a 2048-unit em: em =
  // MulDiv(24, 2048, 2400) = 20 pixels, Ascent = MulDiv(1900, 20, 2048) = 19, and line Height = 19
  // + MulDiv(500, 20, 2048) = 24, the cell height asked for.
  int32_t em = DefaultEmPixels;
  if (font.Height < 0) {
    em = -font.Height;
  } else if (font.Height > 0 && ascentUnits + descentUnits > 0) {
    em = MulDiv(font.Height, unitsPerEm, ascentUnits + descentUnits);
  }
  em = std::clamp(em, 1, TFastDIB::MaxDimension);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) return false;
  metrics.Ascent = MulDiv(ascentUnits, em, unitsPerEm);
  metrics.Height = metrics.Ascent + MulDiv(descentUnits, em, unitsPerEm);
  return true;
}

FT_Int32 LoadFlags(const TBitmapFont& font) {
  // Measuring and drawing load glyphs with the same target, so measured widths match the drawn
  // advances.
  return font.Quality == TBitmapFont::QualityNonAntialiased ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
}

// The lines of the text, split at CR LF, CR or LF unless single-line.
std::vector<std::string_view> SplitLines(std::string_view text, bool singleLine) {
  std::vector<std::string_view> lines;
  if (singleLine) {
    lines.push_back(text);
    return lines;
  }
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF counts as one break and a lone CR or LF as one each, so "a\r\nb\n" gives "a", "b"
      // and a final empty line.
      i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // The rest after the last break is always a line, so empty text still yields one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

int32_t Advance(FT_Face face, char32_t cp, FT_Int32 flags) {
  if (FT_Load_Char(face, cp, flags) != 0) return 0;
  // The advance is 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel, e.g.
  // 650 becomes (650 + 32) >> 6 = 10.
  return static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
}

int32_t LineWidth(FT_Face face, std::string_view line, FT_Int32 flags) {
  int32_t width = 0;
  size_t pos = 0;
  while (pos < line.size()) width += Advance(face, NextCodePoint(line, pos), flags);
  return width;
}

void Blend(uint8_t* p, TColorRGB color, int32_t alpha) {
  // Bytes are stored blue, green, red; each mixes old and new by alpha/255 with rounding, so alpha
  // 128 of colour 255 over 0 gives (255 * 128 + 127) / 255 = 128.
  p[0] = static_cast<uint8_t>((p[0] * (255 - alpha) + color.B * alpha + 127) / 255);
  p[1] = static_cast<uint8_t>((p[1] * (255 - alpha) + color.G * alpha + 127) / 255);
  p[2] = static_cast<uint8_t>((p[2] * (255 - alpha) + color.R * alpha + 127) / 255);
}

// Copies the rendered glyph onto the picture with its origin at (penX, baseline), inside clip.
void PaintGlyph(TFastDIB& bitmap, const FT_GlyphSlot slot, int32_t penX, int32_t baseline, const TRect& clip,
                TColorRGB color) {
  const FT_Bitmap& glyph = slot->bitmap;
  const int32_t left = penX + slot->bitmap_left;
  const int32_t top = baseline - slot->bitmap_top;
  const bool mono = glyph.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!mono && glyph.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  const int32_t bpp = bitmap.BytesPerPixel();
  for (int32_t row = 0; row < static_cast<int32_t>(glyph.rows); ++row) {
    const int32_t y = top + row;
    if (y < clip.Top || y >= clip.Bottom) continue;
    const uint8_t* source = glyph.buffer + static_cast<ptrdiff_t>(row) * glyph.pitch;
    uint8_t* dest = bitmap.Scanline(y);
    for (int32_t col = 0; col < static_cast<int32_t>(glyph.width); ++col) {
      const int32_t x = left + col;
      if (x < clip.Left || x >= clip.Right) continue;
      // A mono row packs eight pixels per byte, most significant bit first, giving full or no
      // coverage; a gray value is scaled from 0..num_grays-1 to 0..255.
      int32_t alpha = mono ? (((source[col >> 3] >> (7 - (col & 7))) & 1) != 0 ? 255 : 0)
                           : source[col] * 255 / std::max<int32_t>(glyph.num_grays - 1, 1);
      if (alpha > 0) Blend(dest + static_cast<size_t>(x) * bpp, color, alpha);
    }
  }
}

}  // namespace

std::string ResolveFontFile(const TBitmapFont& Font) {
  const bool bold = Font.Weight >= BoldThreshold;
  const char* file = Font.Italic ? (bold ? SansBoldOblique : SansOblique) : (bold ? SansBold : SansRegular);
  return std::string(FontFolder) + file;
}

bool MeasureText(const TFastDIB& Bitmap, std::string_view Text, int32_t& Width, int32_t& LineHeight) {
  TFontCache& fonts = Fonts();
  std::lock_guard<std::mutex> guard(fonts.Lock);
  FT_Face face = fonts.Face(ResolveFontFile(Bitmap.Font));
  TLineMetrics metrics;
  if (face == nullptr || !SizeFace(face, Bitmap.Font, metrics)) return false;
  Width = 0;
  // Measuring always splits at line breaks, and the width is that of the widest line.
  for (std::string_view line : SplitLines(Text, false))
    Width = std::max(Width, LineWidth(face, line, LoadFlags(Bitmap.Font)));
  LineHeight = metrics.Height;
  return true;
}

int32_t DrawText(TFastDIB& Bitmap, std::string_view Text, const TRect& R, uint32_t Flags) {
  using namespace DrawTextFlags;
  TFontCache& fonts = Fonts();
  std::lock_guard<std::mutex> guard(fonts.Lock);
  FT_Face face = fonts.Face(ResolveFontFile(Bitmap.Font));
  TLineMetrics metrics;
  if (face == nullptr || !SizeFace(face, Bitmap.Font, metrics)) return 0;
  const FT_Int32 flags = LoadFlags(Bitmap.Font);
  const bool singleLine = (Flags & dtSingleLine) != 0;
  const std::vector<std::string_view> lines = SplitLines(Text, singleLine);

  TRect clip = Bitmap.ClientRect();
  if ((Flags & dtNoClip) == 0) {
    clip.Left = std::max(clip.Left, R.Left);
    clip.Top = std::max(clip.Top, R.Top);
    clip.Right = std::min(clip.Right, R.Right);
    clip.Bottom = std::min(clip.Bottom, R.Bottom);
  }
  int32_t top = R.Top;
  // Only single-line text is aligned vertically; e.g. R from 0 to 30 with a 19-pixel line gives
  // top = (30 - 19) / 2 = 5.
  if (singleLine && (Flags & dtVCenter) != 0) {
    top = R.Top + (R.Height() - metrics.Height) / 2;
  } else if (singleLine && (Flags & dtBottom) != 0) {
    top = R.Bottom - metrics.Height;
  }
  const TRect nothing{};
  for (std::string_view line : lines) {
    const int32_t width = LineWidth(face, line, flags);
    int32_t x = R.Left;
    // dtCenter wins over dtRight; a line wider than R gets an offset left of R.Left and is cut by
    // the clip.
    if ((Flags & dtCenter) != 0) {
      x = (R.Left + R.Right - width) / 2;
    } else if ((Flags & dtRight) != 0) {
      x = R.Right - width;
    }
    // Only the line's own cell, its width by the line height and cut to the clip, is filled; the
    // rest of R keeps its pixels.
    if (Bitmap.OpaqueText && width > 0) {
      TRect cell = Rect(std::max(x, clip.Left), std::max(top, clip.Top), std::min(x + width, clip.Right),
                        std::min(top + metrics.Height, clip.Bottom));
      if (cell.Width() > 0 && cell.Height() > 0) Bitmap.FillRect(cell, Bitmap.BackgroundColor);
    }
    const int32_t baseline = top + metrics.Ascent;
    size_t pos = 0;
    while (pos < line.size()) {
      const char32_t cp = NextCodePoint(line, pos);
      // A glyph that fails to load is skipped without moving the pen.
      if (FT_Load_Char(face, cp, flags | FT_LOAD_RENDER) != 0) continue;
      // An empty or inverted clip is swapped for the empty rectangle, which rejects every pixel.
      PaintGlyph(Bitmap, face->glyph, x, baseline, clip.Width() > 0 && clip.Height() > 0 ? clip : nothing,
                 Bitmap.TextColor);
      x += static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    }
    top += metrics.Height;
  }
  // Counts every line at metrics.Height, including lines clipped away and a trailing empty line.
  return metrics.Height * static_cast<int32_t>(lines.size());
}

}  // namespace roamlens
