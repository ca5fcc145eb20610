#include "UTAnalyticsEngineVCA.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "ULibrary.h"

namespace roamlens {

namespace {

std::atomic<TAnalyticsEngineVCAIDList*> g_vcaIDs{nullptr};

}  // namespace

int32_t TAnalyticsEngineVCAIDList::Add(int32_t ID) {
  std::lock_guard guard(*this);
  if (Locate(ID) >= 0) return -1;
  return TSimpleDataList<int32_t>::Add(ID);
}

int32_t TAnalyticsEngineVCAIDList::Locate(int32_t ID) const {
  return FindIndex(ID, [](int32_t Item, int32_t Wanted) { return Item == Wanted; });
}

TAnalyticsEngineVCAIDList* AnalyticsEngineVCAIDs() { return g_vcaIDs.load(std::memory_order_acquire); }

void CreateAnalyticsEngineVCAIDs() {
  if (g_vcaIDs.load(std::memory_order_acquire)) return;
  auto list = std::make_unique<TAnalyticsEngineVCAIDList>();
  g_vcaIDs.store(list.release(), std::memory_order_release);
}

void FreeAnalyticsEngineVCAIDs() { delete g_vcaIDs.exchange(nullptr, std::memory_order_acq_rel); }

void RegisterAnalyticsEngineVCAStartup() {
  AddLibraryInitialization(&CreateAnalyticsEngineVCAIDs);
  AddLibraryFinalization(&FreeAnalyticsEngineVCAIDs);
}

}  // namespace roamlens
