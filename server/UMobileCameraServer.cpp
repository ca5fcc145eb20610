/*
 * Builds the service's objects in dependency order, wires them together and tears them down in
 * reverse order. The constructor claims the process-wide slot first. Any failure after that tears
 * down what was built and gives the slot back before rethrowing. ApplyConfig is hooked to the
 * configuration's change handler. It closes the administration, HTTP and stream servers and
 * reopens them on the configured ports, then republishes the administration port through the
 * announcement server.
 */
#include "UMobileCameraServer.h"

#include "UHTTPServer.h"
#include "ULocalization.h"
#include "UMobileCameraDeviceEvents.h"
#include "UMobileCameraServerAdminServer.h"
#include "UMobileCameraServerConfig.h"
#include "UMobileCameraServerLibrary.h"
#include "UMobileDevicesManager.h"
#include "URegistry.h"
#include "UServicesAnnouncement.h"
#include "UStartupSingleton.h"
#include "UStreamServer.h"
#include "UStreamerInput.h"
#include "UTConfig.h"

namespace roamlens {

namespace {
// The server registers itself: its owner (the service) makes and frees it.
TStartupSingleton<TMobileCameraServer> g_server;
}  // namespace

TMobileCameraServer* MobileCameraServer() { return g_server.Get(); }

TMobileCameraServer::TMobileCameraServer() {
  // Claimed first, so that of two servers made at once exactly one goes on.
  if (!g_server.Claim(*this)) throw Exception(AnotherServerCreatedMessage);
  try {
    T64BitCompatMoveKeys::Convert32To64Bit(HKEY_LOCAL_MACHINE, ServiceRegistryKey32, ServiceRegistryKey);
    LoadActiveLanguage(HKEY_LOCAL_MACHINE);
    InitializeLibrary();
    Build();
  } catch (...) {
    // TearDown copes with a half-built object: it checks or resets each member, so members that
    // are still null are passed over.
    TearDown();
    g_server.Withdraw(*this);
    throw;
  }
}

TMobileCameraServer::~TMobileCameraServer() {
  TearDown();
  g_server.Withdraw(*this);
}

void TMobileCameraServer::Build() {
  FMobileDevicesManager = std::make_unique<TMobileDevicesManager>();
  FMobileDevicesManager->Initialize();
  FStreamerInput = std::make_unique<TStreamerInput>();
  FDeviceEventManager = std::make_unique<TMobileCameraDeviceEventManager>();
  FAdminServer = std::make_unique<TMobileCameraServerAdminServer>();
  // The HTTP server is handed all its peers when it is made, so the configuration object and the
  // stream server exist before it; nothing listens until the configuration is loaded below.
  FConfig = std::make_unique<TMobileCameraServerConfig>();

  // The stream server gets raw pointers into the managers, so they are made before it here and
  // freed after it in TearDown.
  TStreamServerContext context;
  context.DevicesManager = FMobileDevicesManager.get();
  context.StreamerInput = FStreamerInput.get();
  context.EventManager = FDeviceEventManager.get();
  FStreamServer = std::make_unique<TMobileCameraServerStreamServer>(context);

  TMobileCameraServerHTTPPeers peers;
  peers.Config = FConfig.get();
  peers.DevicesManager = FMobileDevicesManager.get();
  peers.StreamerInput = FStreamerInput.get();
  peers.DeviceEventManager = FDeviceEventManager.get();
  peers.StreamServer = FStreamServer.get();
  // This runs on HTTP threads and reads the atomics that ApplyConfig writes, instead of touching
  // FAdminServer.
  peers.AdminServerStatus = [this] {
    TListenerStatus status;
    status.Port = FAdminPort.load();
    status.SSLPort = FAdminSSLPort.load();
    status.Active = FAdminActive.load();
    return status;
  };
  FHTTPServer = std::make_unique<TMobileCameraServerHTTPServer>(peers);
  FHTTPServer->AuthRequired = false;

  ConnectAdministration(
      *FAdminServer, [this](TMobileCameraServerDeviceConnectionInfoList& list) { FStreamServer->GetConnectionInfo(list); },
      *FConfig, *FMobileDevicesManager);

  // The handler is set before Load, so a change reported while loading already reaches
  // ApplyConfig.
  FConfig->OnChange = [this](TMobileCameraServerConfig*) { ApplyConfig(); };
  FConfig->Load();
}

void TMobileCameraServer::TearDown() {
  // HTTP connection threads read the configuration: they end before it goes.
  if (FHTTPServer) FHTTPServer->SetActive(false);
  // The handler is cleared before the configuration is destroyed, so no ApplyConfig can run
  // against members being freed.
  if (FConfig) FConfig->OnChange = nullptr;
  FConfig.reset();
  ReleaseAnnouncement();
  // The HTTP and stream servers hold pointers to the managers reset below, so they go first.
  FHTTPServer.reset();
  FStreamServer.reset();
  FAdminServer.reset();
  FDeviceEventManager.reset();
  FStreamerInput.reset();
  FMobileDevicesManager.reset();
}

void TMobileCameraServer::ApplyConfig() {
  const TMobileCameraServerConfigData data = FConfig->Data();
  const auto& network = data.Network;

  // Each server is closed before its ports change and reopened with the new ones.
  FAdminServer->SetActive(false);
  FAdminServer->Port = network.AdminPort;
  FAdminServer->SSLPort = network.SSL.GetAdminPort();
  FAdminServer->SetActive(true);
  // These are copied after reopening, so the HTTP status endpoint reports the ports and state
  // actually in effect.
  FAdminPort = FAdminServer->Port;
  FAdminSSLPort = FAdminServer->SSLPort;
  FAdminActive = FAdminServer->Active();

  FHTTPServer->SetActive(false);
  FHTTPServer->Port = static_cast<uint32_t>(network.HTTPPort);
  FHTTPServer->SSLPort = network.SSL.GetHTTPPort();
  FHTTPServer->SetActive(true);

  FStreamServer->SetActive(false);
  FStreamServer->Port = network.StreamPort;
  FStreamServer->SSLPort = network.SSL.GetStreamPort();
  FStreamServer->SetActive(true);

  // The announcement restarts last, after the administration server holds its new port.
  RestartAnnouncement();
}

void TMobileCameraServer::ReleaseAnnouncement() { FAnnouncementServer.reset(); }

void TMobileCameraServer::RestartAnnouncement() {
  ReleaseAnnouncement();
  const TMobileCameraServerConfigData data = FConfig->Data();
  FAnnouncementServer = std::make_unique<TServicesAnnouncementServer>();
  FAnnouncementServer->AddService(AnnouncementNetwork, AnnouncementServiceName,
                                  static_cast<uint16_t>(FAdminServer->Port));
  // The TLS administration port is announced, under the secure service name, only when TLS is
  // configured.
  if (data.Network.SSL.UseSSL)
    FAnnouncementServer->AddService(AnnouncementNetwork, MakeSecureServiceName(AnnouncementServiceName),
                                    static_cast<uint16_t>(data.Network.SSL.AdminPort));
  FAnnouncementServer->StartAnnouncement();
}

}  // namespace roamlens
