// The whole program's command registry after start-up: every command class of every module's
// command table registered exactly once under its own name, and nothing else. The expected names
// are written out here, one table per module, so that a class dropped from (or added to) a
// registration procedure without its table shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "UAnalyticsEdgeServersData.h"
#include "UCommandFrames.h"
#include "UCommunicationLibrary.h"
#include "UExceptions.h"
#include "ULPREdgeServersData.h"
#include "ULibrary.h"
#include "UMobileCameraServerLibrary.h"
#include "UTAnalyticsEngineVCA.h"

namespace roamlens {
namespace {

// Pairs a label that only appears in failure lines with the command names that module's
// registration is expected to add. The views point at string literals, so they stay valid for the
// whole run.
struct TModuleTable {
  const char* module;
  std::vector<std::string_view> names;
};

// Each module's command table, in the order of its table.
const std::vector<TModuleTable>& ProgramCommandTables() {
  // This is a function-local static, so it is built once on the first call and the same vectors
  // are handed to every caller. The audit totals the name counts of all these tables and compares
  // the sum with the registry's size, so a name added here without its class shows as well.
  static const std::vector<TModuleTable> tables = {
      {"UMobileCameraServerCommands",
       {
           "TCommCommandMCSLoginRequired", "TCommCommandMCSLogin", "TCommCommandMCSLoginResponse",
           "TCommCommandMCSPing", "TCommCommandMCSPong", "TCommCommandMCSGetMobileDeviceList",
           "TCommCommandMCSMobileDeviceList", "TCommCommandMCSGetMobileDevice", "TCommCommandMCSMobileDevice",
           "TCommCommandMCSSetMobileDevice", "TCommCommandMCSDelMobileDevice", "TCommCommandMCSMobileDeviceResponse",
           "TCommCommandMCSSetMobileDeviceActive", "TCommCommandMCSGetConfig", "TCommCommandMCSConfig",
           "TCommCommandMCSSetConfig", "TCommCommandMCSSetConfigResponse", "TCommCommandMCSResetAdminPassword",
           "TCommCommandMCSResetAdminPasswordResponse", "TCommCommandMCSGetStatus", "TCommCommandMCSStatus",
       }},
      {"UCamerasLibrary",
       {
           "TCommCommandGetCameraData", "TCommCommandCameraData", "TCommCommandSetCameras", "TCommCommandDelCameras",
           "TCommCommandDelCamerasResponse", "TCommCommandGetCamerasStatus", "TCommCommandGetCameraSnapshot",
           "TCommCommandCameraSnapshot", "TCommCommandGetCameraPrivacyModeState", "TCommCommandCameraPrivacyModeState",
           "TCommCommandSetCameraPrivacyModeState", "TCommCommandSetCameraPreset",
           "TCommCommandSetCameraPresetResponse", "TCommCommandNotifyCameraPTZUsage", "TCommCommandGetCameraPTZUsage",
           "TCommCommandCameraPTZUsage", "TCommCommandCameraPTZOutOfSchedule",
       }},
      {"UEventCommands",
       {
           "TCommCommandGetEventList", "TCommCommandEventList", "TCommCommandEventNotification",
       }},
      {"UIODevicesLibrary",
       {
           "TCommCommandGetIODevicesList", "TCommCommandIODevicesList", "TCommCommandGetIODeviceData",
           "TCommCommandIODeviceData", "TCommCommandSetIODeviceData", "TCommCommandDelIODevices",
           "TCommCommandIODeviceOK", "TCommCommandSetIODevicesActive", "TCommCommandSetIODevicesEventScheduling",
           "TCommCommandSetIODevicesCommunicationEvent", "TCommCommandGetIODevicesStatus",
           "TCommCommandIODevicesStatus",
       }},
      {"USystemObjectsLibrary",
       {
           "TCommCommandGetSystemObjects", "TCommCommandSystemObjects", "TCommCommandSetSystemObjects",
           "TCommCommandDelSystemObjects", "TCommCommandGetSystemObject", "TCommCommandSystemObject",
           "TCommCommandSystemObjectRegistrationResult", "TCommCommandGetSystemObjectGroups",
           "TCommCommandSystemObjectGroups", "TCommCommandSetSystemObjectGroups", "TCommCommandGetSystemObjectGroup",
           "TCommCommandSystemObjectGroup", "TCommCommandDelSystemObjectGroup", "TCommCommandSystemObjectGroupOK",
           "TCommCommandSetSystemObjectUpdateMonitor", "TCommCommandSystemObjectUpdateNotification",
       }},
      {"UUsersLibrary",
       {
           "TCommCommandGetUserDataList", "TCommCommandUserDataList", "TCommCommandGetUserExtendedInfo",
           "TCommCommandUserExtendedInfo", "TCommCommandGetUserGroupExtendedInfo", "TCommCommandUserGroupExtendedInfo",
           "TCommCommandGetUserNames", "TCommCommandUserNames", "TCommCommandGetUser", "TCommCommandUser",
           "TCommCommandUserErrorWeakPassword", "TCommCommandUserRequestChangePassword",
           "TCommCommandUserWeakPasswordNotification", "TCommCommandSetUsers", "TCommCommandBlockUser",
           "TCommCommandUserPolicies", "TCommCommandUserWatermark", "TCommCommandGetUserGroupDataList",
           "TCommCommandUserGroupDataList", "TCommCommandGetUserGroupNames", "TCommCommandUserGroupNames",
           "TCommCommandGetUserGroup", "TCommCommandUserGroup", "TCommCommandSetUserGroups",
           "TCommCommandUserGroupsOK", "TCommCommandGetDomainUserDataList", "TCommCommandDomainUserDataList",
           "TCommCommandGetUsersOptions", "TCommCommandSetUsersOptions", "TCommCommandSetUsersOptionsOK",
           "TCommCommandUsersOptions",
       }},
      {"UAudioLibrary",
       {
           "TCommCommandGetAudioOutputDeviceGroup", "TCommCommandAudioOutputDeviceGroup",
           "TCommCommandSetAudioOutputDeviceGroup", "TCommCommandDelAudioOutputDeviceGroup",
           "TCommCommandGetAudioOutputDeviceGroupDataList", "TCommCommandAudioOutputDeviceGroupDataList",
       }},
      {"URelayLibrary",
       {
           "TCommCommandRelayOK", "TCommCommandRelayError", "TCommCommandRelaySendAudio",
       }},
      {"UPlaybackLibrary",
       {
           "TCommCommandPlaybackOpenSession", "TCommCommandPlaybackSessionOpened", "TCommCommandPlaybackCloseSession",
           "TCommCommandPlaybackGetFrame", "TCommCommandPlaybackFrame", "TCommCommandPlaybackExtendSession",
           "TCommCommandPlaybackSessionUpdated", "TCommCommandPlaybackSessionMessage",
           "TCommCommandPlaybackGetTimelineData", "TCommCommandPlaybackTimelineData",
           "TCommCommandPlaybackGetSnapshot", "TCommCommandPlaybackSnapshot",
           "TCommCommandPlaybackClearPendingSnapshots", "TCommCommandPlaybackExportStart",
           "TCommCommandPlaybackExportEnd", "TCommCommandPlaybackGetArchivedRecords",
           "TCommCommandPlaybackArchivedRecords", "TCommCommandPlaybackGetAvailableDays",
           "TCommCommandPlaybackAvailableDays",
       }},
      {"UServerInfoLibrary",
       {
           "TCommCommandGetServerID", "TCommCommandServerID", "TCommCommandGetServerType", "TCommCommandServerType",
           "TCommCommandGetSlaveServerSyncItems", "TCommCommandSlaveServerSyncItems", "TCommCommandGetServerFeatures",
           "TCommCommandServerFeatures", "TCommCommandGetServerTime", "TCommCommandServerTime",
           "TCommCommandGetServerInfo", "TCommCommandServerInfo", "TCommCommandGetServerDiskUsage",
           "TCommCommandServerDiskUsage", "TCommCommandServerMessage", "TCommCommandStartManualSystemBackup",
           "TCommCommandManualSystemBackupComplete", "TCommCommandGetServerIPList", "TCommCommandServerIPList",
           "TCommCommandServerGMapsConfig",
       }},
      {"UAuditLibrary",
       {
           "TCommCommandAuditInsert", "TCommCommandAuditStartSearch", "TCommCommandAuditQueryStartSearch",
           "TCommCommandAuditQueryGetAvailableFilters", "TCommCommandAuditQueryAvailableFilters",
           "TCommCommandAuditSearchComplete", "TCommCommandAuditSearchData", "TCommCommandAuditSearchStop",
           "TCommCommandAuditSearchFetchNext", "TCommCommandAuditSearchError",
       }},
      {"UBookmarkLibrary",
       {
           "TCommCommandSetBookmark", "TCommCommandSetBookmarkOK", "TCommCommandDelBookmark",
           "TCommCommandDelBookmarkOK",
       }},
      {"UClientObjectStatusLibrary",
       {
           "TCommCommandSetClientObjectStatusMonitor", "TCommCommandClientObjectStatusData",
       }},
      {"UServerHealthMonitorLibrary",
       {
           "TCommCommandGetServerHealthMonitor", "TCommCommandGetServerHealthMonitorResponse",
           "TCommCommandSetServerHealthMonitor", "TCommCommandSetServerHealthMonitorResponse",
       }},
      {"UFailoverLibrary",
       {
           "TCommCommandGetFailoverServerMonitorList", "TCommCommandFailoverServerMonitorList",
           "TCommCommandGetFailoverServerMonitor", "TCommCommandFailoverServerMonitor",
           "TCommCommandSetFailoverServerMonitor", "TCommCommandDelFailoverServerMonitors",
           "TCommCommandSetFailoverServerMonitorsActive", "TCommCommandFailoverServerMonitorResult",
           "TCommCommandGetFailoverServerMonitorsStatus", "TCommCommandFailoverServerMonitorsStatus",
           "TCommCommandFailoverStartedMonitoringServer",
       }},
      {"UGlobalEventsLibrary",
       {
           "TCommCommandTriggerGlobalEvent",
       }},
      {"ULPRNetworkCommands",
       {
           "TCommCommandLPRLoginRequired", "TCommCommandLPRLogin", "TCommCommandLPRLoginResponse",
           "TCommCommandLPRPing", "TCommCommandLPRPong", "TCommCommandLPRGetServerHealth",
           "TCommCommandLPRServerHealth", "TCommCommandLPRGetServerConfig", "TCommCommandLPRServerConfig",
           "TCommCommandLPRSetServerConfig", "TCommCommandLPRSetServerConfigResponse",
           "TCommCommandLPRResetAdminPassword", "TCommCommandLPRResetAdminPasswordResponse",
           "TCommCommandLPRGetAPIKeys", "TCommCommandLPRAPIKeys", "TCommCommandLPRAddOrUpdateAPIKeys",
           "TCommCommandLPRAddOrUpdateAPIKeysResponse", "TCommCommandLPRDeleteAPIKeys",
           "TCommCommandLPRDeleteAPIKeysResponse", "TCommCommandLPRGetActiveSessions", "TCommCommandLPRActiveSessions",
           "TCommCommandLPRCreateSession", "TCommCommandLPRCreateSessionResponse", "TCommCommandLPRDeleteSession",
           "TCommCommandLPRDeleteSessionResponse", "TCommCommandLPRClearSessions",
           "TCommCommandLPRClearSessionsResponse", "TCommCommandLPRSessionReady", "TCommCommandLPRSessionInputData",
           "TCommCommandLPRSessionInputDataResponse", "TCommCommandLPRSessionRecognizeLicensePlate",
           "TCommCommandLPRSessionExternalSensorControl", "TCommCommandLPRSessionProcessSingleFrame",
           "TCommCommandLPRLicensePlateData", "TCommCommandLPRProcessSingleFrameResponse",
       }},
      {"ULPRLibrary",
       {
           "TCommCommandGetLPRConfigurationList", "TCommCommandLPRConfigurationList",
           "TCommCommandGetLPRConfigurationDataList", "TCommCommandLPRConfigurationDataList",
           "TCommCommandGetLPRConfiguration", "TCommCommandLPRConfiguration", "TCommCommandSetLPRConfiguration",
           "TCommCommandDelLPRConfigurations", "TCommCommandLPRConfigurationOK",
           "TCommCommandSetLPRConfigurationActive", "TCommCommandSetLPRConfigurationOperationScheduling",
           "TCommCommandSetLPRConfigurationObjectsRights", "TCommCommandSetLPRConfigurationsEvents",
           "TCommCommandSetLPRConfigurationsEnginePlateAttributes", "TCommCommandSetLPRConfigurationsEngineOptions",
           "TCommCommandGetLPRConfigurationStatus", "TCommCommandLPRConfigurationStatus",
           "TCommCommandGetLPRConfigurationCameraList", "TCommCommandLPRConfigurationCameraList",
           "TCommCommandGetLPRConfigurationCameraConnectionData", "TCommCommandLPRConfigurationCameraConnectionData",
           "TCommCommandGetLPRNetworkNames", "TCommCommandLPRNetworkNames",
           "TCommCommandSetLPRConfigurationRealTimeMonitor", "TCommCommandSetLPRConfigurationRealTimeMonitorResponse",
           "TCommCommandLPRConfigurationRealTimeMonitorData", "TCommCommandLPRQuerySearchComplete",
           "TCommCommandLPRQueryLicensePlateData", "TCommCommandLPRQueryLicensePlateDataResponse",
           "TCommCommandLPRQueryLicensePlateDataError", "TCommCommandModifyRecognizedLPRPlate",
           "TCommCommandModifyRecognizedLPRPlateOK", "TCommCommandGetLPRConfigurationOptions",
           "TCommCommandSetLPRConfigurationOptions", "TCommCommandLPRConfigurationOptions",
           "TCommCommandLPRConfigurationOptionsOK", "TCommCommandServerLPRSpeedMetricConfig",
           "TCommCommandDelLPRLists", "TCommCommandSetLPRList", "TCommCommandGetLPRListList",
           "TCommCommandLPRListList", "TCommCommandGetLPRList", "TCommCommandLPRList", "TCommCommandLPRListOK",
           "TCommCommandLPRListAddLicensePlate", "TCommCommandLPRListRemoveLicensePlate",
           "TCommCommandGetLPRListLicensePlates", "TCommCommandLPRListLicensePlates", "TCommCommandGetLPREvents",
           "TCommCommandLPREvents", "TCommCommandGetLPREvent", "TCommCommandSetLPREvent", "TCommCommandLPREvent",
           "TCommCommandDelLPREvents", "TCommCommandLPREventOK", "TCommCommandLPREventActivate",
           "TCommCommandGetLPRPlateNames", "TCommCommandLPRPlateNames", "TCommCommandGetLPRPlatesDataList",
           "TCommCommandGetLPRPlate", "TCommCommandLPRPlate", "TCommCommandSetLPRPlate",
           "TCommCommandLPRPlateImportFromFile", "TCommCommandLPRPlatesDataList", "TCommCommandDelLPRPlates",
           "TCommCommandLPRPlateOK", "TCommCommandGetLPRPlateCategoryGroupByCategoryText",
           "TCommCommandLPRPlateCategoryGroupByCategoryText", "TCommCommandGetLPRPlateCategoryGroups",
           "TCommCommandLPRPlateCategoryGroups", "TCommCommandGetLPRPlateCategoryGroup",
           "TCommCommandLPRPlateCategoryGroup", "TCommCommandSetLPRPlateCategoryGroup",
           "TCommCommandDelLPRPlateCategoryGroups", "TCommCommandLPRPlateCategoryGroupOK",
           "TCommCommandSetLPRCategoryToPlate", "TCommCommandLPRZoneSubscribe", "TCommCommandLPRZoneSubscribeResponse",
           "TCommCommandLPRZoneGroupSubscribe", "TCommCommandLPRZoneGroupSubscribeResponse",
           "TCommCommandLPRZoneVehicleIn", "TCommCommandLPRZoneVehicleOut", "TCommCommandLPRZoneStatistics",
           "TCommCommandLPRZoneDeleteFromZone", "TCommCommandLPRZoneDeleteFromZoneOK", "TCommCommandLPRZoneAddToZone",
           "TCommCommandLPRZoneAddToZoneOK", "TCommCommandLPRZoneOK", "TCommCommandLPRZoneGroupOK",
       }},
      {"ULPRBridgeLibrary",
       {
           "TCommCommandLPRBridgeGetSettings", "TCommCommandLPRBridgeSettings",
           "TCommCommandLPRBridgeSettingsResponse", "TCommCommandLPRBridgeGetServices",
           "TCommCommandLPRBridgeServices", "TCommCommandLPRBridgeGetConfigList",
           "TCommCommandLPRBridgeConfigDataList", "TCommCommandLPRBridgeSetConfigData",
           "TCommCommandLPRBridgeDelConfigData", "TCommCommandLPRBridgeGetStatus", "TCommCommandLPRBridgeStatus",
           "TCommCommandLPRBridgeOK", "TCommCommandLPRBridgeDelOK",
       }},
      {"UAnalyticsNetworkCommands",
       {
           "TCommCommandAnalyticsLoginRequired", "TCommCommandAnalyticsLogin", "TCommCommandAnalyticsLoginResponse",
           "TCommCommandAnalyticsPing", "TCommCommandAnalyticsPong", "TCommCommandAnalyticsGetServerHealth",
           "TCommCommandAnalyticsServerHealth", "TCommCommandAnalyticsGetServerConfig",
           "TCommCommandAnalyticsServerConfig", "TCommCommandAnalyticsSetServerConfig",
           "TCommCommandAnalyticsSetServerConfigResponse", "TCommCommandAnalyticsResetAdminPassword",
           "TCommCommandAnalyticsResetAdminPasswordResponse", "TCommCommandAnalyticsCreateSession",
           "TCommCommandAnalyticsCreateSessionResponse", "TCommCommandAnalyticsDeleteSession",
           "TCommCommandAnalyticsDeleteSessionResponse", "TCommCommandAnalyticsClearSessions",
           "TCommCommandAnalyticsClearSessionsResponse", "TCommCommandAnalyticsSessionReady",
           "TCommCommandAnalyticsSessionStartTimeout", "TCommCommandAnalyticsSessionInputData",
           "TCommCommandAnalyticsSessionInputDataResponse", "TCommCommandAnalyticsSessionSetCounter",
           "TCommCommandAnalyticsObjectsList", "TCommCommandAnalyticsCounterList", "TCommCommandAnalyticsZoneList",
           "TCommCommandAnalyticsEvent",
       }},
      {"UAnalyticsLibrary",
       {
           "TCommCommandGetAnalyticsConfigurationList", "TCommCommandAnalyticsConfigurationList",
           "TCommCommandGetAnalyticsConfigurationDataList", "TCommCommandAnalyticsConfigurationDataList",
           "TCommCommandGetAnalyticsConfiguration", "TCommCommandAnalyticsConfiguration",
           "TCommCommandSetAnalyticsConfiguration", "TCommCommandDelAnalyticsConfigurations",
           "TCommCommandAnalyticsConfigurationOK", "TCommCommandSetAnalyticsConfigurationActive",
           "TCommCommandSetAnalyticsConfigurationOperationScheduling", "TCommCommandSetAnalyticsConfigurationsOptions",
           "TCommCommandSetAnalyticsConfigurationsEvents", "TCommCommandSetAnalyticsConfigurationObjectsRights",
           "TCommCommandGetAnalyticsConfigurationStatus", "TCommCommandAnalyticsConfigurationStatus",
           "TCommCommandGetAnalyticsConfigurationCameraList", "TCommCommandAnalyticsConfigurationCameraList",
           "TCommCommandGetAnalyticsConfigurationCameraConnectionData",
           "TCommCommandAnalyticsConfigurationCameraConnectionData",
           "TCommCommandSetAnalyticsConfigurationRealTimeMonitor",
           "TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse",
           "TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList",
           "TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList",
           "TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList",
           "TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent",
           "TCommCommandAnalyticsConfigurationSetCounter", "TCommCommandGetAnalyticsNetworkNames",
           "TCommCommandAnalyticsNetworkNames", "TCommCommandGetAnalyticsConfigurationOptions",
           "TCommCommandSetAnalyticsConfigurationOptions", "TCommCommandAnalyticsConfigurationOptions",
           "TCommCommandAnalyticsConfigurationOptionsOK",
       }},
  };
  // Returned by reference. Callers iterate the static directly and never copy it.
  return tables;
}

// What went wrong, one line each; the child process reports them on stderr.
class TAuditReport {
public:
  // Lines are only collected here and not printed. Their order in the output is the order in which
  // the checks failed.
  void Fail(const std::string& Line) { FLines.push_back(Line); }
  // Prints every collected line to stderr and turns the result into an exit code: 0 when nothing
  // failed, 1 otherwise. The death test passes only on 0, so any single line fails it, and the
  // printed lines show up in the test output.
  int Finish() const {
    for (const std::string& line : FLines) std::fprintf(stderr, "%s\n", line.c_str());
    return FLines.empty() ? 0 : 1;
  }

private:
  // Stays empty on a clean run, which is what makes Finish return 0.
  std::vector<std::string> FLines;
};

// The name a command of that class puts in the frames it sends.
std::string NameInItsFrame(TCommCommand& Command) {
  // Encodes a frame from the command's own CommandName and parameters, then decodes it again. The
  // name that comes back is the one that really goes on the wire, which can differ from the name
  // the registry used to create the class.
  const TBytes frame = EncodeCommandFrame(Command.CommandName(), &Command.GetParams());
  std::string name;
  TCommParams params;
  // A valid frame must be consumed exactly. An error result or a decode that leaves bytes over
  // counts as no frame.
  if (DecodeCommandFrame(frame.data(), frame.size(), name, params) != static_cast<int32_t>(frame.size()))
    return "<no frame>";
  return name;
}

// Runs three checks on one expected name. First, the registry must find a class. Second, that
// class must be registered under exactly this name. Third, a command the registry creates must
// send this name in its frame. Each failure adds one line.
void AuditName(TAuditReport& Report, const char* Module, std::string_view Name) {
  const std::string where = std::string(Module) + ": " + std::string(Name);
  // An empty result means no class is known under this name.
  const TCommCommandClass found = CommandMapping().LocateCommandClass(Name);
  // The later checks all need the class, so a missing registration ends the audit of this name
  // after one line.
  if (!found) {
    Report.Fail(where + " is not registered");
    return;
  }
  // A class found under a different name is reported, but the remaining checks still run.
  if (found->Name != Name) Report.Fail(where + " is registered as " + std::string(found->Name));
  // Creation and the frame round trip are both inside the try. A class that throws becomes one
  // failure line instead of ending the audit of every later name.
  try {
    const std::unique_ptr<TCommCommand> command = CreateCommand(Name);
    if (!command) {
      // The class is registered but creation gave nothing, so there is no command to encode.
      Report.Fail(where + ": the registry makes no command");
      return;
    }
    const std::string sent = NameInItsFrame(*command);
    // The registry's name and the frame's name must match. For example, a class whose CommandName
    // returns another string fails here.
    if (sent != Name) Report.Fail(where + ": the class it makes sends " + sent);
  } catch (const std::exception& e) {
    Report.Fail(where + ": making and saving a command raised " + e.what());
  }
}

// Runs the service's start-up registration and checks the registry against the tables.
int RunProgramAudit() {
  // Collects every failure of this run. It is printed once, either at the end or at the early
  // return below.
  TAuditReport report;
  // Fills the start-up and shutdown procedure lists. It does not run them.
  RegisterLibraryStartupProcedures();
  // The program's start-up runs the registration list only through its row on the start-up list:
  // without that row no command class would be registered, twice and the second run raises.
  const std::vector<TLibraryProcedure> start = LibraryInitializationList();
  // Counts the rows that hold this exact function pointer, so both a missing row (0) and a
  // duplicated row (2) are caught.
  const auto rows = std::count(start.begin(), start.end(), &RunCommandRegistrationProcs);
  // A wrong row count is reported, but the audit goes on. The registration below is run directly
  // rather than through the list.
  if (rows != 1)
    report.Fail("the start-up list runs the registration list " + std::to_string(rows) + " times, not once");
  try {
    // Runs only the command registration and not the rest of the start-up list. That is enough to
    // fill the registry checked below.
    RunCommandRegistrationProcs();
  } catch (const std::exception& e) {
    report.Fail(std::string("the registration list raised: ") + e.what());
    // After a failed first run the registry is half filled, so the per-name checks would only add
    // noise. The run stops here with the one line.
    return report.Finish();
  }

  // Holds every name from the tables. It is used both to catch a name that appears in two tables
  // and to find registered classes that no table lists.
  std::set<std::string_view> listed;
  // Counts duplicates as well. So a name that appears in two tables also makes total exceed the
  // registry's size by one, and the size check below fails too.
  size_t total = 0;
  for (const TModuleTable& table : ProgramCommandTables()) {
    total += table.names.size();
    for (std::string_view name : table.names) {
      // If insert finds the name already present, it returns false in second.
      if (!listed.insert(name).second)
        report.Fail(std::string(table.module) + ": " + std::string(name) + " is in two tables");
      // A duplicated name is still audited each time it appears, so its lines come once per table.
      AuditName(report, table.module, name);
    }
  }

  // No class escapes the tables.
  if (CommandMapping().Count() != total) {
    // The sizes alone cannot say which classes differ. The loop below names every registered class
    // that no table lists. Names listed but not registered were already reported by AuditName.
    report.Fail("the registry holds " + std::to_string(CommandMapping().Count()) + " classes, the tables " +
                std::to_string(total));
  }
  // Walks the registry by index from 0 to Count()-1, so every registered class is checked once.
  for (size_t i = 0; i < CommandMapping().Count(); ++i) {
    const std::string_view name = CommandMapping().Item(i)->Name;
    // A class registered by some module's procedure but missing from every table ends up here.
    if (!listed.count(name)) report.Fail(std::string(name) + " is registered but in no table");
  }

  // The registry must refuse a second registration of the same classes. This run is expected to
  // throw.
  try {
    RunCommandRegistrationProcs();
    // This line is reached only if the whole list ran again without throwing.
    report.Fail("a second run of the registration list did not raise");
  } catch (const Exception& e) {
    // The message must contain "already registered". Any other Exception is reported together with
    // its message.
    if (std::string(e.what()).find("already registered") == std::string::npos)
      report.Fail(std::string("a second run of the registration list raised: ") + e.what());
  }
  // Returns the exit code for std::exit in the death test: 0 only if no check failed.
  return report.Finish();
}

// Resets the process-wide registries after each test. The audit itself runs in a child process,
// but the second test registers in this one.
class CommandRegistrationAudit : public ::testing::Test {
protected:
  // With the threadsafe style, the child re-executes the test binary and runs only the death test.
  // The child therefore starts from a fresh process and not a copy of this one's registries.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Releases the two lazily created mapping objects and clears the library lists. A later test in
  // this process can then register again without hitting "already registered".
  void TearDown() override {
    TCommandMapListLazyFactory::ReleaseObj();
    TCommCommandMappingLazyFactory::ReleaseObj();
    ResetLibraryListsForTests();
  }
};

// In a child process of its own: the start-up registration is once per process.
TEST_F(CommandRegistrationAudit, StartUpRegistersEveryCommandTableOfTheProgramAndNothingElse) {
  // The statement runs in the child, and its exit code is Finish's result. The empty pattern
  // accepts any stderr, so the failure lines only inform and never change the verdict.
  EXPECT_EXIT(std::exit(RunProgramAudit()), ::testing::ExitedWithCode(0), "");
}

// The service's start-up also creates the analytics client's process-wide objects (and its
// shutdown would free them), after the LPR client's.
TEST_F(CommandRegistrationAudit, StartUpCreatesTheAnalyticsEngineIdentifiersAndEdgeCatalogueAfterTheLPRClient) {
  // Clears any lists a previous test in this process left, so each procedure appears only as often
  // as one registration adds it.
  ResetLibraryListsForTests();
  RegisterLibraryStartupProcedures();
  const std::vector<TLibraryProcedure> start = LibraryInitializationList();
  // Returns the index of the procedure's first row, or start.size() when the list lacks it.
  const auto at = [&start](TLibraryProcedure proc) {
    return std::find(start.begin(), start.end(), proc) - start.begin();
  };
  // Converted to the iterator difference type so it compares directly with what the lambda
  // returns.
  const auto end = static_cast<std::ptrdiff_t>(start.size());
  // Both procedures must be present before the order checks mean anything. An absent one would sit
  // at end and make any order comparison pass or fail by accident.
  ASSERT_LT(at(&CreateAnalyticsEngineVCAIDs), end);
  ASSERT_LT(at(&CreateAnalyticsEdgeServerModels), end);
  // The LPR procedure must come strictly before the VCA identifiers, which must come strictly
  // before the analytics edge models. That gives the three-step order the test name states.
  EXPECT_LT(at(&CreateLPREdgeServerModelsManager), at(&CreateAnalyticsEngineVCAIDs));
  EXPECT_LT(at(&CreateAnalyticsEngineVCAIDs), at(&CreateAnalyticsEdgeServerModels));
  // Only the presence of the two free procedures is checked in the shutdown list. Their order
  // there is not checked.
  const std::vector<TLibraryProcedure> stop = LibraryFinalizationList();
  EXPECT_NE(std::find(stop.begin(), stop.end(), &FreeAnalyticsEngineVCAIDs), stop.end());
  EXPECT_NE(std::find(stop.begin(), stop.end(), &FreeAnalyticsEdgeServerModels), stop.end());
}

}  // namespace
}  // namespace roamlens
