#pragma once
// The process-wide catalogue of edge LPR server models: model name and version text lead to the
// driver class that serves such a server. Models by exact name (ignoring case), versions by exact
// text or else the latest.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "UDeviceModelsLoader.h"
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

// The catalogue. A loader (on the loader thread, or the start-up itself) fills Models and then marks
// it ready; from then on it is read-only and read from any thread without a lock.
class TLPREdgeServerModelsManager {
public:
  // Empty and not ready, without a loader thread. A lookup waits at most ReadyLimit for the
  // catalogue to become ready.
  explicit TLPREdgeServerModelsManager(std::chrono::milliseconds ReadyLimit = KCatalogueReadyLimit)
      : FReadyLimit(ReadyLimit) {}
  // Waits for the loader thread, when there is one, before the models go.
  ~TLPREdgeServerModelsManager() { FLoader.WaitFor(); }
  TLPREdgeServerModelsManager(const TLPREdgeServerModelsManager&) = delete;
  TLPREdgeServerModelsManager& operator=(const TLPREdgeServerModelsManager&) = delete;

  TLPREdgeServerModelList Models;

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
  TLPREdgeServerModel* LocateModel(std::string_view Model) const;

private:
  const std::chrono::milliseconds FReadyLimit;
  // The loader thread and the ready flag; declared after Models, so that it ends first.
  TDeviceModelsLoader FLoader{false};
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
