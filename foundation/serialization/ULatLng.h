#pragma once
// Coordinates: one latitude or longitude in degrees, and the latitude/longitude pair.

#include <string>
#include <string_view>

namespace roamlens {

// A latitude or longitude held as a Single; converts to and from float implicitly.
struct TLatLngValue {
  float Value = 0.0f;

  TLatLngValue() = default;
  TLatLngValue(float value) : Value(value) {}  // NOLINT(google-explicit-constructor)
  operator float() const { return Value; }     // NOLINT(google-explicit-constructor)
  float AsSingle() const { return Value; }

  // Fixed point with six decimals and a full stop, whatever the locale: "-23.500000".
  std::string ToString() const;
  // A decimal text with a full stop (an exponent is accepted, thousands separators are not);
  // anything else sets 0.
  void FromString(std::string_view text);
};

// A position; both values 0 means none.
struct TLatLngValues {
  TLatLngValue Lat;
  TLatLngValue Lng;

  bool IsZeroed() const { return Lat.Value == 0.0f && Lng.Value == 0.0f; }
  void Clear() { Lat = 0.0f, Lng = 0.0f; }
  static TLatLngValues Zeroed() { return TLatLngValues(); }
};

}  // namespace roamlens
