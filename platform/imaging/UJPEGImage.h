#pragma once
// The program's own JPEG compressor for pictures (libjpeg), the one used where no codec library
// serves: baseline JPEG, 24-bit colour, quality 1-100.

#include <cstdint>

#include "UBaseTypes.h"
#include "UFastDIB.h"

namespace roamlens {

// Compresses pictures to baseline JPEG files.
class TJPEGImage {
public:
  int32_t CompressionQuality = 75;  // 1-100; values outside are clamped
  bool BestSpeed = false;           // the fast integer transform instead of the accurate one

  // Replaces Output with the JPEG of the picture. False (Output emptied) for an empty picture or
  // when the compressor fails.
  bool Compress(const TFastDIB& Picture, TBytes& Output) const;
};

}  // namespace roamlens
