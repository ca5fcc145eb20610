#pragma once
// Small value types shared by every module: byte arrays, single-byte ANSI text and TDateTime.

#include <cstdint>
#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace roamlens {

using TBytes = std::vector<uint8_t>;
using TColor = int32_t;

// Text in the single-byte "system ANSI code page" (Windows-1252). A distinct type so that
// serializers can tell it from UTF-8 text; convert with AnsiToUtf8 / Utf8ToAnsi (UText.h).
struct AnsiString {
  std::string bytes;

  AnsiString() = default;
  explicit AnsiString(std::string b) : bytes(std::move(b)) {}
  bool empty() const { return bytes.empty(); }
  size_t size() const { return bytes.size(); }
  friend bool operator==(const AnsiString&, const AnsiString&) = default;
};

// Days since 1899-12-30; the fraction is the local time of day.
class TDateTime {
public:
  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double value) : FValue(value) {}
  constexpr double Value() const { return FValue; }
  friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;

  // The current local date and time.
  static TDateTime Now();
  // Converts seconds since the Unix epoch (UTC) to local date and time.
  static TDateTime FromUnixTime(double unixSeconds);
  // Converts back to seconds since the Unix epoch (UTC), treating this value as local time.
  double ToUnixTime() const;

  static constexpr double UnixEpoch = 25569.0;  // 1970-01-01 as a TDateTime
  static constexpr double MSecsPerDay = 86400000.0;

private:
  double FValue = 0.0;
};

}  // namespace roamlens
