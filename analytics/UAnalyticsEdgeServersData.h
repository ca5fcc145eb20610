#pragma once
// The process-wide catalogue of edge analytics server models: model name and version text lead to
// the analytics driver class that serves such a server. Models by exact name (ignoring case),
// versions by exact text or else the latest.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UDeviceModelsLoader.h"
#include "USimpleLists.h"

namespace roamlens {

class TAnalyticsDriver;
struct TAnalyticsConnectionData;

// An analytics driver class reference: its name and the creator of a driver for a connection.
struct TAnalyticsDriverClassInfo {
  std::string_view Name;
  std::unique_ptr<TAnalyticsDriver> (*Create)(const TAnalyticsConnectionData& ConnectionData);
};
// Static data, never freed; nullptr names no driver.
using TAnalyticsDriverClass = const TAnalyticsDriverClassInfo*;

// One software version of one model.
class TAnalyticsEdgeServerVersionInfo {
public:
  std::string Name;
  TAnalyticsDriverClass DriverClass = nullptr;
};

class TAnalyticsEdgeServerVersionList : public TSimpleObjectOwnerList<TAnalyticsEdgeServerVersionInfo> {};

// One model with its versions, oldest first (the last is the latest).
class TAnalyticsEdgeServerModel {
public:
  std::string Name;
  TAnalyticsEdgeServerVersionList Versions;

  // The first version named Version (ignoring case), else the latest; nullptr without versions.
  TAnalyticsEdgeServerVersionInfo* LocateVersionOrLatest(std::string_view Version) const;
};

// Models sorted by name ignoring case (the lookups rely on it).
class TAnalyticsEdgeServerModelList : public TSimpleObjectOwnerList<TAnalyticsEdgeServerModel> {
public:
  TAnalyticsEdgeServerModelList() { SetSorted(true); }
  // The index of the model of that name (ignoring case), or -1.
  int32_t Locate(std::string_view Name) const;

protected:
  int Compare(const std::unique_ptr<TAnalyticsEdgeServerModel>& Left,
              const std::unique_ptr<TAnalyticsEdgeServerModel>& Right) const override;
};

// The catalogue. A loader (on the loader thread, or the start-up itself) fills Models and then marks
// it ready; from then on it is read-only and read from any thread without a lock.
class TAnalyticsEdgeServerModelsManager {
public:
  // Empty and not ready, without a loader thread. A lookup waits at most ReadyLimit for the
  // catalogue to become ready.
  explicit TAnalyticsEdgeServerModelsManager(std::chrono::milliseconds ReadyLimit = KCatalogueReadyLimit)
      : FReadyLimit(ReadyLimit) {}
  // Waits for the loader thread, when there is one, before the models go.
  ~TAnalyticsEdgeServerModelsManager() { FLoader.WaitFor(); }
  TAnalyticsEdgeServerModelsManager(const TAnalyticsEdgeServerModelsManager&) = delete;
  TAnalyticsEdgeServerModelsManager& operator=(const TAnalyticsEdgeServerModelsManager&) = delete;

  TAnalyticsEdgeServerModelList Models;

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
  TAnalyticsEdgeServerModel* LocateModel(std::string_view Name) const;

private:
  const std::chrono::milliseconds FReadyLimit;
  // The loader thread and the ready flag; declared after Models, so that it ends first.
  TDeviceModelsLoader FLoader{false};
};

// The process-wide catalogue; nullptr before start-up ran and after shutdown.
TAnalyticsEdgeServerModelsManager* AnalyticsEdgeServerModels();

// Both outputs nullptr first; false when the model is unknown (or the catalogue does not exist yet)
// or has no versions. A version the model lacks gives its latest.
bool LocateAnalyticsEdgeServerModelVersion(std::string_view Model, std::string_view Version,
                                           TAnalyticsEdgeServerModel*& ModelData,
                                           TAnalyticsEdgeServerVersionInfo*& VersionData);

// Start-up: creates the catalogue (no source of models is configured, so it is empty and ready at
// once, and every lookup finds nothing); shutdown frees it.
void RegisterAnalyticsEdgeServersDataStartup();
void CreateAnalyticsEdgeServerModels();
void FreeAnalyticsEdgeServerModels();

}  // namespace roamlens
