#pragma once
// The process-wide catalogue of edge analytics server models: model name and version text lead to
// the analytics driver class that serves such a server. Models by exact name (ignoring case),
// versions by exact text or else the latest.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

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

// The catalogue. A loader fills Models and then marks it ready; from then on it is read-only and
// read from any thread without a lock.
class TAnalyticsEdgeServerModelsManager {
public:
  TAnalyticsEdgeServerModelsManager() = default;
  TAnalyticsEdgeServerModelsManager(const TAnalyticsEdgeServerModelsManager&) = delete;
  TAnalyticsEdgeServerModelsManager& operator=(const TAnalyticsEdgeServerModelsManager&) = delete;

  TAnalyticsEdgeServerModelList Models;

  bool Ready() const { return FReady.load(std::memory_order_acquire); }
  // Publishes the filled catalogue to the readers.
  void SetReady() {
    FReady.store(true, std::memory_order_release);
    FReady.notify_all();
  }
  // Waits until the catalogue is ready.
  void CheckReady() const;
  // nullptr when the catalogue has no model of that name.
  TAnalyticsEdgeServerModel* LocateModel(std::string_view Name) const;

private:
  std::atomic<bool> FReady{false};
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
