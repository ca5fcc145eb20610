#pragma once
// The program's own JPEG codec for pictures (libjpeg): compresses to baseline JPEG, 24-bit colour,
// quality 1-100, where no codec library serves, and decodes the JPEG pictures that peers send.

#include <cstdint>

#include "UBaseTypes.h"
#include "UFastDIB.h"

namespace roamlens {

// Compresses pictures to baseline JPEG files and decodes JPEG files into pictures.
class TJPEGImage {
public:
  int32_t CompressionQuality = 75;  // 1-100; values outside are clamped
  bool BestSpeed = false;           // the fast integer transform instead of the accurate one

  // Replaces Output with the JPEG of the picture. False (Output emptied) for an empty picture or
  // when the compressor fails.
  bool Compress(const TFastDIB& Picture, TBytes& Output) const;

  // Replaces Picture with the decoded JPEG at 24 bits per pixel. The bytes come from outside: a
  // picture wider or higher than MaxDimension is refused from its header, before any pixel memory
  // is taken, and damaged or truncated data fails instead of being patched up. False leaves Picture
  // as it was.
  bool Decompress(const uint8_t* Data, size_t Size, TFastDIB& Picture,
                  int32_t MaxDimension = TFastDIB::MaxDimension) const;
  bool Decompress(const TBytes& Data, TFastDIB& Picture, int32_t MaxDimension = TFastDIB::MaxDimension) const {
    return Decompress(Data.data(), Data.size(), Picture, MaxDimension);
  }
};

}  // namespace roamlens
