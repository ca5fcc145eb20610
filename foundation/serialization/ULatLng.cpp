#include "ULatLng.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "UText.h"

namespace roamlens {

std::string TLatLngValue::ToString() const {
  char buf[64];
  // to_chars never consults the locale, so the decimal separator is always a full stop.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), Value, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(buf, end) : std::string("0.000000");
}

void TLatLngValue::FromString(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars would also take "inf" and "nan"; a coordinate text starts with a digit, a sign or a point.
  const size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
  if (first >= text.size() || !(text[first] == '.' || (text[first] >= '0' && text[first] <= '9'))) {
    Value = 0.0f;
    return;
  }
  double parsed = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
  const bool ok = ec == std::errc() && end == text.data() + text.size() &&
                  std::fabs(parsed) <= std::numeric_limits<float>::max();
  Value = ok ? static_cast<float>(parsed) : 0.0f;
}

}  // namespace roamlens
