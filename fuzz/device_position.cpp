// Feeds outside bytes to the reader of a device's position text. Property: no crash, whatever the
// nesting, and a text the reader refuses leaves the position as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "UStreamProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  roamlens::TLatLngValues position{1.5f, 2.5f};
  if (!roamlens::ParseDevicePosition(text, position) && (position.Lat != 1.5f || position.Lng != 2.5f)) abort();
  return 0;
}
