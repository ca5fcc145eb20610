/*
 * Keeps the process-wide catalogue of edge server models in a startup singleton. Start-up makes an
 * empty manager and marks it ready, and shutdown frees it. A lookup finds the model by a
 * case-insensitive binary search on its name, then finds the version by case-insensitive text,
 * falling back to the model's last version.
 */
#include "UAnalyticsEdgeServersData.h"

#include "ULibrary.h"
#include "UStartupSingleton.h"
#include "UText.h"

namespace roamlens {

namespace {

TStartupSingleton<TAnalyticsEdgeServerModelsManager> g_models;

}  // namespace

TAnalyticsEdgeServerVersionInfo* TAnalyticsEdgeServerModel::LocateVersionOrLatest(std::string_view Version) const {
  // The search is linear and case-insensitive, and the first version whose name matches wins.
  const int32_t index = Versions.FindIndex(Version, [](const std::unique_ptr<TAnalyticsEdgeServerVersionInfo>& Item,
                                                       std::string_view Wanted) { return AnsiSameText(Item->Name, Wanted); });
  if (index >= 0) return Versions.Object(index);
  // An unknown version gives the last entry, the latest. A model with no versions gives nullptr.
  return Versions.Count() > 0 ? Versions.Object(Versions.Count() - 1) : nullptr;
}

int TAnalyticsEdgeServerModelList::Compare(const std::unique_ptr<TAnalyticsEdgeServerModel>& Left,
                                           const std::unique_ptr<TAnalyticsEdgeServerModel>& Right) const {
  // Locate's binary search uses this same comparison; if the two ever differed, models in the
  // sorted list could be missed.
  return AnsiCompareText(Left->Name, Right->Name);
}

int32_t TAnalyticsEdgeServerModelList::Locate(std::string_view Name) const {
  return BinarySearch(
      Name,
      [](const std::unique_ptr<TAnalyticsEdgeServerModel>& Item, std::string_view Wanted) {
        return AnsiCompareText(Item->Name, Wanted);
      },
      TSearchMatchMode::mmExact);
}

TAnalyticsEdgeServerModel* TAnalyticsEdgeServerModelsManager::LocateModel(std::string_view Name) const {
  // Until the manager is ready, every lookup returns nullptr.
  if (!CheckReady()) return nullptr;
  const int32_t index = Models.Locate(Name);
  return index < 0 ? nullptr : Models.Object(index);
}

TAnalyticsEdgeServerModelsManager* AnalyticsEdgeServerModels() { return g_models.Get(); }

bool LocateAnalyticsEdgeServerModelVersion(std::string_view Model, std::string_view Version,
                                           TAnalyticsEdgeServerModel*& ModelData,
                                           TAnalyticsEdgeServerVersionInfo*& VersionData) {
  // Both outputs are cleared first. On a false return VersionData is nullptr, but ModelData stays
  // set when the model exists and has no versions.
  ModelData = nullptr;
  VersionData = nullptr;
  TAnalyticsEdgeServerModelsManager* models = AnalyticsEdgeServerModels();
  if (!models) return false;
  ModelData = models->LocateModel(Model);
  if (!ModelData) return false;
  VersionData = ModelData->LocateVersionOrLatest(Version);
  return VersionData != nullptr;
}

void CreateAnalyticsEdgeServerModels() {
  g_models.CreateWith([] {
    auto models = std::make_unique<TAnalyticsEdgeServerModelsManager>();
    // Nothing fills the models here, so the manager is empty and ready at once.
    models->SetReady();
    return models;
  });
}

void FreeAnalyticsEdgeServerModels() { g_models.Free(); }

void RegisterAnalyticsEdgeServersDataStartup() {
  AddLibraryInitialization(&CreateAnalyticsEdgeServerModels);
  AddLibraryFinalization(&FreeAnalyticsEdgeServerModels);
}

}  // namespace roamlens
