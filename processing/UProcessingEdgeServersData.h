#pragma once
// The process-wide catalogue of a processing family's edge-server models (LPR, analytics): a model
// name and a version text lead to the family's driver class that serves such a server. Models by
// exact name (ignoring case), versions by exact text (ignoring case) or else the latest. The family's
// names come from Traits:
//
//   struct TFamilyEdgeServersTraits {
//     using TVersionInfo = ...;  // TProcessingEdgeServerVersionInfo of the family's driver class
//     using TModel = ...;        // the family's model: a TProcessingEdgeServerModel<TVersionInfo>
//                                // with the field that names it
//     static const std::string& Key(const TModel& Model);  // that field
//   };
//
// The family gives the catalogue, its lookup and its start-up rows their own names.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UDeviceModelsLoader.h"
#include "ULibrary.h"
#include "USimpleLists.h"
#include "UStartupSingleton.h"
#include "UText.h"

namespace roamlens {

// A driver class reference of a family: its name and the creator of a driver for a connection.
template <class TDriver, class TConnectionData>
struct TProcessingDriverClassInfo {
  std::string_view Name;
  std::unique_ptr<TDriver> (*Create)(const TConnectionData& ConnectionData);
};

// One version of one model. TDriverClass points to static data, never freed; nullptr names no driver.
template <class TDriverClass>
class TProcessingEdgeServerVersionInfo {
public:
  std::string Name;
  TDriverClass DriverClass = nullptr;
};

template <class TVersionInfo>
class TProcessingEdgeServerVersionList : public TSimpleObjectOwnerList<TVersionInfo> {};

// What a model holds besides its name: its versions, oldest first (the last is the latest).
template <class TVersionInfo>
class TProcessingEdgeServerModel {
public:
  TProcessingEdgeServerVersionList<TVersionInfo> Versions;

  // The first version named Version (ignoring case), else the latest; nullptr without versions.
  TVersionInfo* LocateVersionOrLatest(std::string_view Version) const {
    const int32_t index =
        Versions.FindIndex(Version, [](const std::unique_ptr<TVersionInfo>& Item, std::string_view Wanted) {
          return AnsiSameText(Item->Name, Wanted);
        });
    if (index >= 0) return Versions.Object(index);
    return Versions.Count() > 0 ? Versions.Object(Versions.Count() - 1) : nullptr;
  }
};

// Models sorted by name ignoring case (the lookups rely on it).
template <class Traits>
class TProcessingEdgeServerModelList : public TSimpleObjectOwnerList<typename Traits::TModel> {
  using TModel = typename Traits::TModel;

public:
  TProcessingEdgeServerModelList() { this->SetSorted(true); }
  // The index of the first model of that name (ignoring case), or -1.
  int32_t Locate(std::string_view Name) const {
    return this->BinarySearch(
        Name,
        [](const std::unique_ptr<TModel>& Item, std::string_view Wanted) {
          return AnsiCompareText(Traits::Key(*Item), Wanted);
        },
        TSearchMatchMode::mmExact);
  }

protected:
  int Compare(const std::unique_ptr<TModel>& Left, const std::unique_ptr<TModel>& Right) const override {
    return AnsiCompareText(Traits::Key(*Left), Traits::Key(*Right));
  }
};

// The catalogue. A loader (on the loader thread, or the start-up itself) fills Models and then marks
// it ready; from then on it is read-only and read from any thread without a lock.
template <class Traits>
class TProcessingEdgeServerModelsManager {
public:
  using TModel = typename Traits::TModel;

  // Empty and not ready, without a loader thread. A lookup waits at most ReadyLimit for the
  // catalogue to become ready.
  explicit TProcessingEdgeServerModelsManager(std::chrono::milliseconds ReadyLimit = KCatalogueReadyLimit)
      : FReadyLimit(ReadyLimit) {}
  // Waits for the loader thread, when there is one, before the models go.
  ~TProcessingEdgeServerModelsManager() { FLoader.WaitFor(); }
  TProcessingEdgeServerModelsManager(const TProcessingEdgeServerModelsManager&) = delete;
  TProcessingEdgeServerModelsManager& operator=(const TProcessingEdgeServerModelsManager&) = delete;

  TProcessingEdgeServerModelList<Traits> Models;

  bool Ready() const { return FLoader.Ready(); }
  // Publishes the filled catalogue to the readers.
  void SetReady() { FLoader.MarkReady(); }
  // Runs Load on the loader thread; the catalogue is ready once Load has returned or raised. False,
  // with nothing started, when a loader was started before.
  bool StartLoader(std::function<void()> Load) { return FLoader.Start(std::move(Load)); }
  // True once the catalogue is ready (at once on the loader thread); false when it did not become
  // ready within the limit.
  bool CheckReady() const { return FLoader.WaitReady(FReadyLimit); }
  // nullptr when the catalogue has no model of that name, or is still not ready at the limit.
  TModel* LocateModel(std::string_view Name) const {
    if (!CheckReady()) return nullptr;
    const int32_t index = Models.Locate(Name);
    return index < 0 ? nullptr : Models.Object(index);
  }

private:
  const std::chrono::milliseconds FReadyLimit;
  // The loader thread and the ready flag; declared after Models, so that it ends first.
  TDeviceModelsLoader FLoader{false};
};

// The family's one process-wide catalogue, made and freed by the family's start-up rows.
template <class Traits>
class TProcessingEdgeServerCatalogue {
public:
  using TManager = TProcessingEdgeServerModelsManager<Traits>;
  using TModel = typename Traits::TModel;
  using TVersionInfo = typename Traits::TVersionInfo;

  // nullptr before start-up ran and after shutdown.
  static TManager* Get() { return FManager.Get(); }

  // Both outputs nullptr first; false when the model is unknown (or the catalogue does not exist
  // yet) or has no versions. A version the model lacks gives its latest.
  static bool LocateModelVersion(std::string_view Model, std::string_view Version, TModel*& ModelData,
                                 TVersionInfo*& VersionData) {
    ModelData = nullptr;
    VersionData = nullptr;
    TManager* manager = Get();
    if (!manager) return false;
    ModelData = manager->LocateModel(Model);
    if (!ModelData) return false;
    VersionData = ModelData->LocateVersionOrLatest(Version);
    return VersionData != nullptr;
  }

  // No source of models is configured: the catalogue is empty and ready at once, so that every
  // lookup finds nothing instead of waiting.
  static void Create() {
    FManager.CreateWith([] {
      auto manager = std::make_unique<TManager>();
      manager->SetReady();
      return manager;
    });
  }
  static void Free() { FManager.Free(); }

  // The start-up row that creates the catalogue and the shutdown row that frees it.
  static void RegisterStartup() {
    AddLibraryInitialization(&Create);
    AddLibraryFinalization(&Free);
  }

private:
  static inline TStartupSingleton<TManager> FManager;
};

}  // namespace roamlens
