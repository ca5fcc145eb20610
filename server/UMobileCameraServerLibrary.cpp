#include "UMobileCameraServerLibrary.h"

#include <libxml/parser.h>

#include <atomic>

#include "UAnalyticsDriversVCA.h"
#include "UAnalyticsEdgeServersData.h"
#include "UAnalyticsLibrary.h"
#include "UAnalyticsNetworkCommands.h"
#include "UAudioLibrary.h"
#include "UAuditLibrary.h"
#include "UBookmarkLibrary.h"
#include "UCamerasLibrary.h"
#include "UClientObjectStatusLibrary.h"
#include "UCommunicationLibrary.h"
#include "UEventCommands.h"
#include "UFailoverLibrary.h"
#include "UFuncoes.h"
#include "UGlobalEventsLibrary.h"
#include "UIODevicesData.h"
#include "UIODevicesLibrary.h"
#include "UMediaVaultUtils.h"
#include "ULPRBridgeLibrary.h"
#include "ULPRDriver.h"
#include "ULPREdgeServersData.h"
#include "ULPRLibrary.h"
#include "ULPRNetworkCommands.h"
#include "ULibrary.h"
#include "UMediaDevicesData.h"
#include "UMediaDriverMessages.h"
#include "UMobileCameraServerCommands.h"
#include "UNativeLibraries.h"
#include "UPlaybackLibrary.h"
#include "URelayLibrary.h"
#include "UServerHealthMonitorLibrary.h"
#include "UServerInfoLibrary.h"
#include "UServicesAnnouncement.h"
#include "USystemObjectsLibrary.h"
#include "USocketPool.h"
#include "USocketThreads.h"
#include "UThreads.h"
#include "UTraducao.h"
#include "UTrafficCounter.h"
#include "UTypes.h"
#include "UUsersLibrary.h"
#include "UVideoDecoding.h"
#include "UTimers.h"
#include "UTAnalyticsDriver.h"
#include "UTAnalyticsEngineVCA.h"

namespace roamlens {

namespace {
// Incremented by every call, never decremented: only the call that found 0 runs the start-up.
std::atomic<uint32_t> g_libraryStartupCounter{0};
}  // namespace

void RegisterLibraryStartupProcedures() {
  // Module start-up order: each module registers what it needs created before the first server.
  RegisterLocalizationStartup();
  RegisterMediaTypesStartup();
  RegisterSystemThreadStartup();
  RegisterTrafficCountersStartup();
  RegisterSocketStartup();
  RegisterPortPoolsStartup();
  RegisterAudioLibraryStartup();
  // Server vocabularies, dependencies first.
  RegisterServerInfoLibraryStartup();
  RegisterSystemObjectsLibraryStartup();
  RegisterUsersLibraryStartup();
  RegisterPlaybackLibraryStartup();
  RegisterAuditLibraryStartup();
  RegisterBookmarkLibraryStartup();
  RegisterRelayLibraryStartup();
  RegisterClientObjectStatusLibraryStartup();
  RegisterServerHealthMonitorLibraryStartup();
  RegisterFailoverLibraryStartup();
  RegisterGlobalEventsLibraryStartup();
  RegisterNativeLibraryStartup();
  RegisterMediaVaultStartup();
  RegisterServicesAnnouncementStartup();
  // The device model catalogues: I/O, then media.
  RegisterIODevicesDataStartup();
  RegisterMediaDevicesDataStartup();
  RegisterVideoDecodingStartup();
  RegisterFuncoesStartup();
  RegisterCommunicationLibraryStartup();
  RegisterEventCommandsStartup();
  RegisterMediaDriverMessagesStartup();
  RegisterCamerasLibraryStartup();
  RegisterIODevicesLibraryStartup();
  RegisterMobileCameraServerCommandsStartup();
  // LPR client, after the device model and the server vocabularies.
  RegisterLPRBridgeLibraryStartup();
  RegisterLPRLibraryStartup();
  RegisterLPREdgeServersDataStartup();
  RegisterLPRNetworkCommandsStartup();
  RegisterLPRDriverStartup();
  // Analytics client: the VCA engine identifiers, the edge analytics server catalogue, the
  // processing-server commands, the configuration commands, then the drivers and the VCACore
  // parser's scheduler.
  RegisterAnalyticsEngineVCAStartup();
  RegisterAnalyticsEdgeServersDataStartup();
  RegisterAnalyticsNetworkCommandsStartup();
  RegisterAnalyticsLibraryStartup();
  RegisterAnalyticsDriverStartup();
  RegisterAnalyticsDriversVCAStartup();
}

void InitializeLibrary() {
  if (g_libraryStartupCounter.fetch_add(1) != 0) return;
  CreateSharedTimerEngine();
  xmlInitParser();
  CallLibraryInitializationProcedures();
}

}  // namespace roamlens
