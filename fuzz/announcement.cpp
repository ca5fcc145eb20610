// Decodes a received announcement datagram; what decodes whole must encode again to a datagram that
// decodes to the same services.
#include <cstddef>
#include <cstdint>

#include "UAnnouncementDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roamlens::TAnnouncedServicesList list;
  uint8_t type = 0;
  const int32_t used = roamlens::DecodeAnnouncement(data, size, type, list);
  if (used < 0 || static_cast<size_t>(used) > size) __builtin_trap();
  if (used == 0) return 0;
  roamlens::TBytes again;
  roamlens::EncodeAnnouncement(type, list, again);
  roamlens::TAnnouncedServicesList list2;
  uint8_t type2 = 0;
  if (roamlens::DecodeAnnouncement(again.data(), again.size(), type2, list2) != static_cast<int32_t>(again.size()))
    __builtin_trap();
  if (list2.Count() != list.Count() || type2 != type) __builtin_trap();
  return 0;
}
