/*
 * Keeps the edge LPR server model catalogue in a start-up singleton and answers lookups against
 * it. A case-insensitive binary search finds the model, then a case-insensitive scan finds the
 * version, or falls back to the last one. Start-up registration creates the manager and marks it
 * ready at once, with no models added here.
 */
#include "ULPREdgeServersData.h"

#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UText.h"

namespace roamlens {

namespace {

TStartupSingleton<TLPREdgeServerModelsManager> g_manager;

}  // namespace

// Scans for the exact version text, ignoring case, and failing that takes the last entry. With
// versions "1.0" and "2.0", asking for "1.0" gives the first and "3.0" gives "2.0"; an empty list
// gives nullptr.
TLPREdgeServerVersionInfo* TLPREdgeServerModel::LocateVersionOrLatest(std::string_view Version) const {
  for (int32_t i = 0; i < Versions.Count(); ++i)
    if (AnsiSameText(Versions.Object(i)->Name, Version)) return Versions.Object(i);
  return Versions.Count() > 0 ? Versions.Object(Versions.Count() - 1) : nullptr;
}

int TLPREdgeServerModelList::Compare(const std::unique_ptr<TLPREdgeServerModel>& Left,
                                     const std::unique_ptr<TLPREdgeServerModel>& Right) const {
  return AnsiCompareText(Left->Model, Right->Model);
}

// low is -1 or an entry below Model, and no entry after high is below it, so when the loop ends
// high is the first candidate and only its text is compared. Models A, C, E with Model "c": middle
// 0 (A, below) sets low 0, middle 1 (C, not below) sets high 1, the loop stops and C matches,
// giving 1. An empty list leaves high at -1.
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

// While CheckReady fails, every lookup returns nullptr whatever the list holds.
TLPREdgeServerModel* TLPREdgeServerModelsManager::LocateModel(std::string_view Model) const {
  if (!CheckReady()) return nullptr;
  const int32_t index = Models.Locate(Model);
  return index < 0 ? nullptr : Models.Object(index);
}

TLPREdgeServerModelsManager* LPREdgeServerModelsManager() { return g_manager.Get(); }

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
  g_manager.CreateWith([] {
    auto manager = std::make_unique<TLPREdgeServerModelsManager>();
    manager->SetReady();
    return manager;
  });
}

void FreeLPREdgeServerModelsManager() { g_manager.Free(); }

void RegisterLPREdgeServersDataStartup() {
  AddLibraryInitialization(&CreateLPREdgeServerModelsManager);
  AddLibraryFinalization(&FreeLPREdgeServerModelsManager);
}

}  // namespace roamlens
