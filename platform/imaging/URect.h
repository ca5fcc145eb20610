#pragma once
// The rectangle of picture coordinates (edges, right and bottom exclusive) shared by drawing and scaling.

#include <cstdint>

#include "UFieldTable.h"

namespace roamlens {

// A rectangle by its four edges; Right and Bottom lie just outside it.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;

  ROAMLENS_FIELDS(Left, Top, Right, Bottom)
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) { return TRect{Left, Top, Right, Bottom}; }

}  // namespace roamlens
