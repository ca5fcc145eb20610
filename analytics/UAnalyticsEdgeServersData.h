#pragma once
// The process-wide catalogue of edge analytics server models: model name and version text lead to
// the analytics driver class that serves such a server. Models by exact name (ignoring case),
// versions by exact text or else the latest.

#include <string>

#include "UProcessingEdgeServersData.h"

namespace roamlens {

class TAnalyticsDriver;
struct TAnalyticsConnectionData;

// An analytics driver class reference: its name and the creator of a driver for a connection.
using TAnalyticsDriverClassInfo = TProcessingDriverClassInfo<TAnalyticsDriver, TAnalyticsConnectionData>;
// Static data, never freed; nullptr names no driver.
using TAnalyticsDriverClass = const TAnalyticsDriverClassInfo*;

// One software version of one model.
using TAnalyticsEdgeServerVersionInfo = TProcessingEdgeServerVersionInfo<TAnalyticsDriverClass>;
using TAnalyticsEdgeServerVersionList = TProcessingEdgeServerVersionList<TAnalyticsEdgeServerVersionInfo>;

// One model with its versions, oldest first (the last is the latest).
class TAnalyticsEdgeServerModel : public TProcessingEdgeServerModel<TAnalyticsEdgeServerVersionInfo> {
public:
  std::string Name;
};

struct TAnalyticsEdgeServersTraits {
  using TVersionInfo = TAnalyticsEdgeServerVersionInfo;
  using TModel = TAnalyticsEdgeServerModel;
  static const std::string& Key(const TAnalyticsEdgeServerModel& Model) { return Model.Name; }
};

// Models sorted by name ignoring case; Locate(Name) finds the first of that name.
using TAnalyticsEdgeServerModelList = TProcessingEdgeServerModelList<TAnalyticsEdgeServersTraits>;
using TAnalyticsEdgeServerModelsManager = TProcessingEdgeServerModelsManager<TAnalyticsEdgeServersTraits>;
using TAnalyticsEdgeServerCatalogue = TProcessingEdgeServerCatalogue<TAnalyticsEdgeServersTraits>;

// The process-wide catalogue; nullptr before start-up ran and after shutdown.
inline constexpr auto& AnalyticsEdgeServerModels = TAnalyticsEdgeServerCatalogue::Get;

// LocateAnalyticsEdgeServerModelVersion(Model, Version, ModelData, VersionData): both outputs
// nullptr first; false when the model is unknown (or the catalogue does not exist yet) or has no
// versions. A version the model lacks gives its latest.
inline constexpr auto& LocateAnalyticsEdgeServerModelVersion = TAnalyticsEdgeServerCatalogue::LocateModelVersion;

// Start-up: creates the catalogue (no source of models is configured, so it is empty and ready at
// once, and every lookup finds nothing); shutdown frees it.
inline constexpr auto& RegisterAnalyticsEdgeServersDataStartup = TAnalyticsEdgeServerCatalogue::RegisterStartup;
inline constexpr auto& CreateAnalyticsEdgeServerModels = TAnalyticsEdgeServerCatalogue::Create;
inline constexpr auto& FreeAnalyticsEdgeServerModels = TAnalyticsEdgeServerCatalogue::Free;

}  // namespace roamlens
