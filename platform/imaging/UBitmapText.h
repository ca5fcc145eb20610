#pragma once
// Text drawing into a TFastDIB with its font and colours, laid out in a rectangle the way the
// Windows DrawText call lays text out (line breaks, alignment, clipping).

#include <cstdint>
#include <string>
#include <string_view>

#include "UFastDIB.h"
#include "URect.h"

namespace roamlens {

// Layout flags, with the values of the Windows call.
namespace DrawTextFlags {
constexpr uint32_t dtTop = 0x0000;
constexpr uint32_t dtLeft = 0x0000;
constexpr uint32_t dtCenter = 0x0001;
constexpr uint32_t dtRight = 0x0002;
constexpr uint32_t dtVCenter = 0x0004;  // only with dtSingleLine
constexpr uint32_t dtBottom = 0x0008;   // only with dtSingleLine
constexpr uint32_t dtSingleLine = 0x0020;
constexpr uint32_t dtNoClip = 0x0100;
}  // namespace DrawTextFlags

// The font file that stands in for a face name and style; empty when no font file is installed.
// Every face is drawn with the DejaVu Sans family (the product's "Segoe UI" included).
std::string ResolveFontFile(const TBitmapFont& Font);

// Draws UTF-8 Text into R with the picture's font, colours and background mode. Line breaks (CR LF,
// CR or LF) start new lines unless dtSingleLine; each line is aligned on its own; vertical
// alignment applies to single-line text only, other text starts at R.Top. Output is clipped to R
// unless dtNoClip. Returns the height of the text drawn, 0 when the font cannot be loaded.
int32_t DrawText(TFastDIB& Bitmap, std::string_view Text, const TRect& R, uint32_t Flags);

// The width and line height of Text in the picture's font (the width of its widest line), without drawing.
bool MeasureText(const TFastDIB& Bitmap, std::string_view Text, int32_t& Width, int32_t& LineHeight);

}  // namespace roamlens
