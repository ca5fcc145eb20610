// Blocks received for the configuration records of the analytics engines: whatever the bytes, reading
// answers cleanly, and a record that read without failure writes a block that reads back to the
// same block. The first byte picks the reader, in the order of TEngineBlockSeedReader
// (tests/analytics/UEngineBlockTestKit.h), whose round-trip tables write the seeds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "UAnalyticsConfigurationDataTelvaris.h"
#include "UAnalyticsConfigurationDataVCA.h"
#include "UAnalyticsEngine.h"
#include "UAnalyticsVCASections.h"
#include "UEngineBlockRoundTrip.h"

namespace {

using namespace roamlens;

template <class R>
void Record(const TBytes& Data) {
  fuzz::EngineBlockRoundTrip<R>(Data);
}

// An engine configuration as the receiving side of a session rebuilds it: its type, then its
// block; a type outside the engines gives no object.
void EngineConfiguration(const TBytes& Data) {
  if (Data.empty()) return;
  const TBytes block(Data.begin() + 1, Data.end());
  const std::unique_ptr<TAnalyticsEngineConfigurationData> config = CreateEngineConfigurationData(int32_t{Data[0]});
  if (!config) return;
  if (!config->Deserialize(block)) {
    config->Serialize();
    return;
  }
  const TBytes written = config->Serialize();
  const std::unique_ptr<TAnalyticsEngineConfigurationData> again = CreateEngineConfigurationData(int32_t{Data[0]});
  if (!again->Deserialize(written) || again->Serialize() != written || again->Clone()->Serialize() != written)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TBytes bytes(data + 1, data + size);
  switch (data[0] % 37) {
    case 0: Record<TAnalyticsVCATamper>(bytes); break;
    case 1: Record<TAnalyticsVCAEvents>(bytes); break;
    case 2: Record<TAnalyticsVCACalibration>(bytes); break;
    case 3: Record<TAnalyticsVCAArea>(bytes); break;
    case 4: Record<TAnalyticsVCASpeed>(bytes); break;
    case 5: Record<TAnalyticsVCAClassObject>(bytes); break;
    case 6: Record<TAnalyticsVCAClassObjects>(bytes); break;
    case 7: Record<TAnalyticsConfigurationDataTelvaris>(bytes); break;
    case 8: Record<TAnalyticsTelvarisFaceDetect>(bytes); break;
    case 9: Record<TAnalyticsTelvarisZones>(bytes); break;
    case 10: Record<TAnalyticsTelvarisZone>(bytes); break;
    case 11: Record<TAnalyticsTelvarisRules>(bytes); break;
    case 12: Record<TAnalyticsTelvarisRuleAbandonedObjects>(bytes); break;
    case 13: Record<TAnalyticsTelvarisRuleRemovedObjects>(bytes); break;
    case 14: Record<TTelvarisAnalyticsSizeObjects>(bytes); break;
    case 15: Record<TAnalyticsConfigurationDataVCA>(bytes); break;
    case 16: Record<TAnalyticsVCAAdvanced>(bytes); break;
    case 17: Record<TAnalyticsVCAFeatures>(bytes); break;
    case 18: Record<TAnalyticsVCATracker>(bytes); break;
    case 19: Record<TAnalyticsVCAZones>(bytes); break;
    case 20: Record<TAnalyticsVCAZone>(bytes); break;
    case 21: Record<TAnalyticsVCAObjectsClass>(bytes); break;
    case 22: Record<TAnalyticsVCARules>(bytes); break;
    case 23: Record<TAnalyticsVCARulePresence>(bytes); break;
    case 24: Record<TAnalyticsVCARuleStopped>(bytes); break;
    case 25: Record<TAnalyticsVCARuleDirectionFilter>(bytes); break;
    case 26: Record<TAnalyticsVCARuleSpeedFilter>(bytes); break;
    case 27: Record<TAnalyticsVCARuleLoitering>(bytes); break;
    case 28: Record<TAnalyticsVCARuleTailgating>(bytes); break;
    case 29: Record<TAnalyticsVCARuleCountingLine>(bytes); break;
    case 30: Record<TAnalyticsVCARuleAbandonedObjects>(bytes); break;
    case 31: Record<TAnalyticsVCARuleRemovedObjects>(bytes); break;
    case 32: Record<TAnalyticsVCACounters>(bytes); break;
    case 33: Record<TAnalyticsVCACounter>(bytes); break;
    case 34: Record<TAnalyticsVCASubCounters>(bytes); break;
    case 35: Record<TAnalyticsVCASubCounter>(bytes); break;
    case 36: EngineConfiguration(bytes); break;
  }
  return 0;
}
