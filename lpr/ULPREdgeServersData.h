#pragma once
// The process-wide catalogue of edge LPR server models: model name and version text lead to the
// driver class that serves such a server. Models by exact name (ignoring case), versions by exact
// text or else the latest.

#include <string>

#include "UProcessingEdgeServersData.h"

namespace roamlens {

class TLPRDriver;
struct TLPRConnectionData;

// A driver class reference: its name and the creator of a driver for a connection.
using TLPRDriverClassInfo = TProcessingDriverClassInfo<TLPRDriver, TLPRConnectionData>;
// Static data, never freed; nullptr names no driver.
using TLPRDriverClass = const TLPRDriverClassInfo*;

// One version of one model.
using TLPREdgeServerVersionInfo = TProcessingEdgeServerVersionInfo<TLPRDriverClass>;
using TLPREdgeServerVersionList = TProcessingEdgeServerVersionList<TLPREdgeServerVersionInfo>;

// One model with its versions, oldest first (the last is the latest).
class TLPREdgeServerModel : public TProcessingEdgeServerModel<TLPREdgeServerVersionInfo> {
public:
  std::string Model;
};

struct TLPREdgeServersTraits {
  using TVersionInfo = TLPREdgeServerVersionInfo;
  using TModel = TLPREdgeServerModel;
  static const std::string& Key(const TLPREdgeServerModel& Model) { return Model.Model; }
};

// Models sorted by model name ignoring case; Locate(Model) finds the first of that name.
using TLPREdgeServerModelList = TProcessingEdgeServerModelList<TLPREdgeServersTraits>;
using TLPREdgeServerModelsManager = TProcessingEdgeServerModelsManager<TLPREdgeServersTraits>;
using TLPREdgeServerCatalogue = TProcessingEdgeServerCatalogue<TLPREdgeServersTraits>;

// The process-wide catalogue; nullptr before start-up ran and after shutdown.
inline constexpr auto& LPREdgeServerModelsManager = TLPREdgeServerCatalogue::Get;

// LocateLPREdgeServerModelVersion(Model, Version, ModelData, VersionData): both outputs nullptr
// first; false when the model is unknown (or the catalogue does not exist yet) or has no versions.
// A version the model lacks gives its latest.
inline constexpr auto& LocateLPREdgeServerModelVersion = TLPREdgeServerCatalogue::LocateModelVersion;

// Start-up: creates the catalogue (no source of models is configured, so it is empty and ready at
// once, and every lookup finds nothing); shutdown frees it.
inline constexpr auto& RegisterLPREdgeServersDataStartup = TLPREdgeServerCatalogue::RegisterStartup;
inline constexpr auto& CreateLPREdgeServerModelsManager = TLPREdgeServerCatalogue::Create;
inline constexpr auto& FreeLPREdgeServerModelsManager = TLPREdgeServerCatalogue::Free;

}  // namespace roamlens
