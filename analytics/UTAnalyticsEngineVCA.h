#pragma once
// The configuration objects of the two VCA engines, and the process-wide list of integer
// identifiers handed out for the VCA engine.

#include <cstdint>

#include "UAnalyticsConfigurationDataVCA.h"
#include "UAnalyticsConfigurationDataVCACore.h"
#include "UAnalyticsEngine.h"
#include "USimpleLists.h"

namespace roamlens {

class TAnalyticsEngineConfigurationDataVCA
    : public TAnalyticsEngineConfigurationDataOf<TAnalyticsEngineConfigurationDataVCA, TAnalyticsConfigurationDataVCA,
                                                 TAnalyticsEngineType::atVCA> {
public:
  using TAnalyticsEngineConfigurationDataOf::TAnalyticsEngineConfigurationDataOf;
};

class TAnalyticsEngineConfigurationDataVCACore
    : public TAnalyticsEngineConfigurationDataOf<TAnalyticsEngineConfigurationDataVCACore,
                                                 TAnalyticsConfigurationDataVCACore, TAnalyticsEngineType::atVCACore> {
public:
  using TAnalyticsEngineConfigurationDataOf::TAnalyticsEngineConfigurationDataOf;
};

// Distinct identifiers in the order added. Add takes the lock itself; Locate and the other list
// operations do not, so a caller that reads while others may add holds Lock around the reading.
class TAnalyticsEngineVCAIDList : public TSimpleDataList<int32_t>, public TListLock {
public:
  // The new identifier's index; -1, the list unchanged, when it is present already.
  int32_t Add(int32_t ID) override;
  // The identifier's index by linear search, or -1.
  int32_t Locate(int32_t ID) const;
};

// The process-wide list; nullptr before the library start-up and after shutdown.
TAnalyticsEngineVCAIDList* AnalyticsEngineVCAIDs();

// Start-up creates the list, shutdown frees it.
void RegisterAnalyticsEngineVCAStartup();
void CreateAnalyticsEngineVCAIDs();
void FreeAnalyticsEngineVCAIDs();

}  // namespace roamlens
