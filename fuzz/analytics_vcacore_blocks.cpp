// Blocks received for the configuration records of the VCACore analytics engine: whatever the bytes,
// reading answers cleanly, and a record that read without failure writes a block that reads back to
// the same block. The first byte picks the reader, in the order of TVCACoreBlockSeedReader
// (tests/analytics/UAnalyticsConfigurationDataVCACoreTest.cpp), whose round-trip tables write the
// seeds.
#include <cstddef>
#include <cstdint>

#include "UAnalyticsConfigurationDataVCACore.h"
#include "UEngineBlockRoundTrip.h"

using namespace roamlens;
using fuzz::EngineBlockRoundTrip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TBytes bytes(data + 1, data + size);
  switch (data[0] % 11) {
    case 0: EngineBlockRoundTrip<TAnalyticsConfigurationDataVCACore>(bytes); break;
    case 1: EngineBlockRoundTrip<TAnalyticsVCACoreZones>(bytes); break;
    case 2: EngineBlockRoundTrip<TAnalyticsVCACoreZone>(bytes); break;
    case 3: EngineBlockRoundTrip<TAnalyticsVCACoreCounters>(bytes); break;
    case 4: EngineBlockRoundTrip<TAnalyticsVCACoreCounter>(bytes); break;
    case 5: EngineBlockRoundTrip<TAnalyticsVCACoreIntegerList>(bytes); break;
    case 6: EngineBlockRoundTrip<TAnalyticsVCACoreObservables>(bytes); break;
    case 7: EngineBlockRoundTrip<TAnalyticsVCACoreCalibration>(bytes); break;
    case 8: EngineBlockRoundTrip<TAnalyticsVCACoreAdvanced>(bytes); break;
    case 9: EngineBlockRoundTrip<TAnalyticsVCACoreTracker>(bytes); break;
    case 10: EngineBlockRoundTrip<TAnalyticsVCACoreSceneChange>(bytes); break;
  }
  return 0;
}
