#pragma once
// The rectangle of picture coordinates (edges, right and bottom exclusive) shared by drawing and scaling.

#include <cstdint>
#include <type_traits>

#include "UFieldTable.h"

namespace roamlens {

// A point of picture coordinates.
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;

  ROAMLENS_FIELDS(X, Y)
};

// A rectangle by its four edges; Right and Bottom lie just outside it.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;

  TPoint TopLeft() const { return TPoint{Left, Top}; }
  TPoint BottomRight() const { return TPoint{Right, Bottom}; }

  // The four edges, then the two corners as nested "TopLeft" and "BottomRight" records ("X", "Y"),
  // the other view of the same edges: a corner read back sets those edges again.
  template <class Self, class Visitor>
  static void VisitFields(Self& self, Visitor& visitor) {
    visitor("Left", self.Left);
    visitor("Top", self.Top);
    visitor("Right", self.Right);
    visitor("Bottom", self.Bottom);
    TPoint topLeft = self.TopLeft();
    TPoint bottomRight = self.BottomRight();
    visitor("TopLeft", topLeft);
    visitor("BottomRight", bottomRight);
    if constexpr (!std::is_const_v<Self>) {
      self.Left = topLeft.X;
      self.Top = topLeft.Y;
      self.Right = bottomRight.X;
      self.Bottom = bottomRight.Y;
    }
  }
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) { return TRect{Left, Top, Right, Bottom}; }

}  // namespace roamlens
