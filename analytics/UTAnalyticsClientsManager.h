#pragma once
// The analytics clients manager: the processing servers one analytics client knows, the choice of
// the server that processes its video, and the status of that server as the driver reports it.

#include <cstdint>
#include <string>

#include "UFieldTable.h"

namespace roamlens {

// Operation status of an analytics client as its driver reports it: the current server's address
// (empty when there is none) and the counters of its session.
struct TAnalyticsServerStatus {
  std::string Address;
  int32_t LostFrames = 0;
  int32_t IgnoredFrames = 0;
  int32_t ProcessedFrames = 0;
  int32_t ErrorFrames = 0;
  ROAMLENS_FIELDS(Address, LostFrames, IgnoredFrames, ProcessedFrames, ErrorFrames)

  void SetDefaults() { *this = TAnalyticsServerStatus(); }
};

}  // namespace roamlens
