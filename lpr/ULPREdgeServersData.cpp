#include "ULPREdgeServersData.h"

#include "ULibrary.h"
#include "UText.h"

namespace roamlens {

namespace {

// Published with release order once the catalogue is complete.
std::atomic<TLPREdgeServerModelsManager*> g_manager{nullptr};

}  // namespace

TLPREdgeServerVersionInfo* TLPREdgeServerModel::LocateVersionOrLatest(std::string_view Version) const {
  for (int32_t i = 0; i < Versions.Count(); ++i)
    if (AnsiSameText(Versions.Object(i)->Name, Version)) return Versions.Object(i);
  return Versions.Count() > 0 ? Versions.Object(Versions.Count() - 1) : nullptr;
}

int TLPREdgeServerModelList::Compare(const std::unique_ptr<TLPREdgeServerModel>& Left,
                                     const std::unique_ptr<TLPREdgeServerModel>& Right) const {
  return AnsiCompareText(Left->Model, Right->Model);
}

int32_t TLPREdgeServerModelList::Locate(std::string_view Model) const {
  int32_t low = -1;
  int32_t high = Count() - 1;
  while (low < high - 1) {
    const int32_t middle = (low + high) / 2;
    if (AnsiCompareText(Object(middle)->Model, Model) < 0)
      low = middle;
    else
      high = middle;
  }
  if (high < 0) return -1;
  return AnsiSameText(Object(high)->Model, Model) ? high : -1;
}

void TLPREdgeServerModelsManager::CheckReady() const {
  // The start-up marks the catalogue ready before any lookup can run, so this returns at once; a
  // background loader would publish the same flag.
  while (!Ready()) FReady.wait(false, std::memory_order_acquire);
}

TLPREdgeServerModel* TLPREdgeServerModelsManager::LocateModel(std::string_view Model) const {
  CheckReady();
  const int32_t index = Models.Locate(Model);
  return index < 0 ? nullptr : Models.Object(index);
}

TLPREdgeServerModelsManager* LPREdgeServerModelsManager() { return g_manager.load(std::memory_order_acquire); }

bool LocateLPREdgeServerModelVersion(std::string_view Model, std::string_view Version,
                                     TLPREdgeServerModel*& ModelData, TLPREdgeServerVersionInfo*& VersionData) {
  ModelData = nullptr;
  VersionData = nullptr;
  TLPREdgeServerModelsManager* manager = LPREdgeServerModelsManager();
  if (!manager) return false;
  ModelData = manager->LocateModel(Model);
  if (!ModelData) return false;
  VersionData = ModelData->LocateVersionOrLatest(Version);
  return VersionData != nullptr;
}

void CreateLPREdgeServerModelsManager() {
  if (g_manager.load(std::memory_order_acquire)) return;
  auto manager = std::make_unique<TLPREdgeServerModelsManager>();
  manager->SetReady();
  g_manager.store(manager.release(), std::memory_order_release);
}

void FreeLPREdgeServerModelsManager() { delete g_manager.exchange(nullptr, std::memory_order_acq_rel); }

void RegisterLPREdgeServersDataStartup() {
  AddLibraryInitialization(&CreateLPREdgeServerModelsManager);
  AddLibraryFinalization(&FreeLPREdgeServerModelsManager);
}

}  // namespace roamlens
