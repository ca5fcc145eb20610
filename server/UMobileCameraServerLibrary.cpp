#include "UMobileCameraServerLibrary.h"

#include <libxml/parser.h>

#include <atomic>

#include "UAudioLibrary.h"
#include "UCamerasLibrary.h"
#include "UCommunicationLibrary.h"
#include "UEventCommands.h"
#include "UFuncoes.h"
#include "UMediaVaultUtils.h"
#include "ULPREdgeServersData.h"
#include "ULibrary.h"
#include "UMediaDriverMessages.h"
#include "UMobileCameraServerCommands.h"
#include "UNativeLibraries.h"
#include "UServerInfoLibrary.h"
#include "UServicesAnnouncement.h"
#include "USocketPool.h"
#include "UThreads.h"
#include "UTraducao.h"
#include "UTrafficCounter.h"
#include "UTypes.h"
#include "UVideoDecoding.h"
#include "UTimers.h"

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
  RegisterAudioLibraryStartup();
  // Server vocabularies, dependencies first.
  RegisterServerInfoLibraryStartup();
  RegisterNativeLibraryStartup();
  RegisterMediaVaultStartup();
  RegisterServicesAnnouncementStartup();
  RegisterVideoDecodingStartup();
  RegisterFuncoesStartup();
  RegisterCommunicationLibraryStartup();
  RegisterEventCommandsStartup();
  RegisterMediaDriverMessagesStartup();
  RegisterCamerasLibraryStartup();
  RegisterMobileCameraServerCommandsStartup();
  // LPR client, after the device model and the server vocabularies.
  RegisterLPREdgeServersDataStartup();
}

void InitializeLibrary() {
  if (g_libraryStartupCounter.fetch_add(1) != 0) return;
  CreateSharedTimerEngine();
  xmlInitParser();
  CallLibraryInitializationProcedures();
}

}  // namespace roamlens
