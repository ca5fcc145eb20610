/*
 * Sizes, creates and frees the VCACore parser's worker pool. The size comes from a registry
 * setting that defaults to the processor count, and shutdown releases the scheduler that was made
 * on first use.
 */
#include "UAnalyticsDriversVCA.h"

#include <algorithm>
#include <thread>

#include "ULibrary.h"
#include "UTConfig.h"

namespace roamlens {

const char* const VCACoreParserThreadSchedulerKey = "Software\\Telvaris\\Drivers";
const char* const VCACoreParserThreadSchedulerValue = "VCACoreParserThreadScheduler";
const char* const VCACoreThreadSchedulerName = "VCACore Thread Scheduler";

int32_t VCACoreParserThreadCount() {
  // hardware_concurrency may report 0; the clamp below then still yields at least one thread.
  const auto processors = static_cast<int32_t>(std::min<unsigned>(std::thread::hardware_concurrency(), 0x7FFFFFFF));
  // For example, a setting of 1000 gives 256, and a setting of 0 gives 1.
  return std::clamp(ReadRegistryInteger(VCACoreParserThreadSchedulerKey, VCACoreParserThreadSchedulerValue, processors),
                    1, VCACoreParserThreadsMax);
}

std::unique_ptr<TWorkerThreadsScheduler> TVCACoreParserThreadSchedulerLazyFactory::CreateObj() {
  return std::make_unique<TWorkerThreadsScheduler>(VCACoreParserThreadCount(), TThreadPriority::tpNormal,
                                                   VCACoreThreadSchedulerName, TInitializeCOM::icYes);
}

void ReleaseVCACoreParserThreadScheduler() { TVCACoreParserThreadSchedulerLazyFactory::ReleaseObj(); }

// Only the release is registered; the pool is created when first requested.
void RegisterAnalyticsDriversVCAStartup() { AddLibraryFinalization(&ReleaseVCACoreParserThreadScheduler); }

}  // namespace roamlens
