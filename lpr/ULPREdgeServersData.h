#pragma once
// The process-wide catalogue of edge LPR server models: model name and version text lead to the
// driver class that serves such a server. Models by exact name (ignoring case), versions by exact
// text or else the latest.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "USimpleLists.h"

namespace roamlens {

class TLPRDriver;
struct TLPRConnectionData;

// A driver class reference: its name and the creator of a driver for a connection.
struct TLPRDriverClassInfo {
  std::string_view Name;
  std::unique_ptr<TLPRDriver> (*Create)(const TLPRConnectionData& ConnectionData);
};
// Static data, never freed; nullptr names no driver.
using TLPRDriverClass = const TLPRDriverClassInfo*;

// One version of one model.
class TLPREdgeServerVersionInfo {
public:
  std::string Name;
  TLPRDriverClass DriverClass = nullptr;
};

class TLPREdgeServerVersionList : public TSimpleObjectOwnerList<TLPREdgeServerVersionInfo> {};

// One model with its versions, oldest first (the last is the latest).
class TLPREdgeServerModel {
public:
  std::string Model;
  TLPREdgeServerVersionList Versions;

  // The first version named Version (ignoring case), else the latest; nullptr without versions.
  TLPREdgeServerVersionInfo* LocateVersionOrLatest(std::string_view Version) const;
};

// Models sorted by name ignoring case (the lookups rely on it).
class TLPREdgeServerModelList : public TSimpleObjectOwnerList<TLPREdgeServerModel> {
public:
  TLPREdgeServerModelList() { SetSorted(true); }
  // The index of the first model of that name (ignoring case), or -1.
  int32_t Locate(std::string_view Model) const;

protected:
  int Compare(const std::unique_ptr<TLPREdgeServerModel>& Left,
              const std::unique_ptr<TLPREdgeServerModel>& Right) const override;
};

// The catalogue. A loader fills Models and then marks it ready; from then on it is read-only and
// read from any thread without a lock.
class TLPREdgeServerModelsManager {
public:
  TLPREdgeServerModelsManager() = default;
  TLPREdgeServerModelsManager(const TLPREdgeServerModelsManager&) = delete;
  TLPREdgeServerModelsManager& operator=(const TLPREdgeServerModelsManager&) = delete;

  TLPREdgeServerModelList Models;

  bool Ready() const { return FReady.load(std::memory_order_acquire); }
  // Publishes the filled catalogue to the readers.
  void SetReady() {
    FReady.store(true, std::memory_order_release);
    FReady.notify_all();
  }
  // Waits until the catalogue is ready.
  void CheckReady() const;
  // nullptr when the catalogue has no model of that name.
  TLPREdgeServerModel* LocateModel(std::string_view Model) const;

private:
  std::atomic<bool> FReady{false};
};

// The process-wide catalogue; nullptr before start-up ran and after shutdown.
TLPREdgeServerModelsManager* LPREdgeServerModelsManager();

// Both outputs nullptr first; false when the model is unknown (or the catalogue does not exist yet)
// or has no versions. A version the model lacks gives its latest.
bool LocateLPREdgeServerModelVersion(std::string_view Model, std::string_view Version,
                                     TLPREdgeServerModel*& ModelData, TLPREdgeServerVersionInfo*& VersionData);

// Start-up: creates the catalogue (no source of models is configured, so it is empty and ready at
// once, and every lookup finds nothing); shutdown frees it.
void RegisterLPREdgeServersDataStartup();
void CreateLPREdgeServerModelsManager();
void FreeLPREdgeServerModelsManager();

}  // namespace roamlens
