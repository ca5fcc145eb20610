#pragma once
// The worker-thread scheduler of the VCACore result parser: one pool, made when first asked for,
// whose size is read from the machine settings at that moment, and freed at shutdown. It keeps an
// instance slot of its own, apart from every other scheduler factory of the process.

#include <cstdint>
#include <memory>

#include "UCommunicationLibrary.h"
#include "UThreads.h"

namespace roamlens {

extern const char* const VCACoreParserThreadSchedulerKey;   // "Software\Telvaris\Drivers"
extern const char* const VCACoreParserThreadSchedulerValue;  // "VCACoreParserThreadScheduler"
extern const char* const VCACoreThreadSchedulerName;         // "VCACore Thread Scheduler"
inline constexpr int32_t VCACoreParserThreadsMax = 256;

// The pool size: the setting (default: the number of processors), from 1 to VCACoreParserThreadsMax.
int32_t VCACoreParserThreadCount();

class TVCACoreParserThreadSchedulerLazyFactory
    : public TSingletonLazyFactory<TWorkerThreadsScheduler, TVCACoreParserThreadSchedulerLazyFactory> {
public:
  // VCACoreParserThreadCount threads of normal priority under VCACoreThreadSchedulerName, COM asked
  // for, no procedure at their start or end.
  static std::unique_ptr<TWorkerThreadsScheduler> CreateObj();
};

// Shutdown: the scheduler released.
void ReleaseVCACoreParserThreadScheduler();
void RegisterAnalyticsDriversVCAStartup();

}  // namespace roamlens
