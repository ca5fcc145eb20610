/*
 * The process-wide VCA identifier list lives in a start-up singleton that the library
 * initialization and finalization hooks create and free. Add refuses duplicates while holding the
 * list's lock.
 */
#include "UTAnalyticsEngineVCA.h"

#include <mutex>

#include "ULibrary.h"
#include "UStartupSingleton.h"

namespace roamlens {

namespace {

TStartupSingleton<TAnalyticsEngineVCAIDList> g_vcaIDs;

}  // namespace

int32_t TAnalyticsEngineVCAIDList::Add(int32_t ID) {
  std::lock_guard guard(*this);
  // The duplicate check and the insert happen under one lock hold, so two threads adding the same
  // ID cannot both succeed.
  if (Locate(ID) >= 0) return -1;
  return TSimpleDataList<int32_t>::Add(ID);
}

int32_t TAnalyticsEngineVCAIDList::Locate(int32_t ID) const {
  return FindIndex(ID, [](int32_t Item, int32_t Wanted) { return Item == Wanted; });
}

TAnalyticsEngineVCAIDList* AnalyticsEngineVCAIDs() { return g_vcaIDs.Get(); }

void CreateAnalyticsEngineVCAIDs() { g_vcaIDs.Create(); }

void FreeAnalyticsEngineVCAIDs() { g_vcaIDs.Free(); }

void RegisterAnalyticsEngineVCAStartup() {
  AddLibraryInitialization(&CreateAnalyticsEngineVCAIDs);
  AddLibraryFinalization(&FreeAnalyticsEngineVCAIDs);
}

}  // namespace roamlens
