#pragma once
// The single server object of the process: builds every server of the service, reopens them on
// every configuration change, announces them, and tears them down. Stream connections, HTTP handlers
// and administration handlers reach their peers through the process-wide reference
// MobileCameraServer().

#include <atomic>
#include <memory>
#include <string>

#include "UExceptions.h"

namespace roamlens {

inline constexpr const char* ServiceName = "RoamlensService";
inline constexpr const char* ServiceDisplayName = "Telvaris Mobile Camera Server";
inline constexpr const char* ServiceRegistryKey = "Software\\Telvaris Mobile Camera Server";
inline constexpr const char* ServiceRegistryKey32 = "Software\\Wow6432Node\\Telvaris Mobile Camera Server";
inline constexpr const char* AnotherServerCreatedMessage = "Another server is already created";
inline constexpr const char* AnnouncementNetwork = "Telvaris";
inline constexpr const char* AnnouncementServiceName = "Telvaris Mobile Camera Service";

class TMobileCameraServerConfig;
class TMobileDevicesManager;
class TMobileCameraServerAdminServer;
class TMobileCameraServerHTTPServer;
class TMobileCameraServerStreamServer;
class TStreamerInput;
class TServicesAnnouncementServer;
class TMobileCameraDeviceEventManager;

class TMobileCameraServer {
public:
  // Raises "Another server is already created" while another server exists. Any later failure frees
  // what was built and leaves the process-wide reference nil.
  TMobileCameraServer();
  ~TMobileCameraServer();
  TMobileCameraServer(const TMobileCameraServer&) = delete;
  TMobileCameraServer& operator=(const TMobileCameraServer&) = delete;

  TMobileCameraServerConfig& Config() const { return *FConfig; }
  TMobileDevicesManager& MobileDevicesManager() const { return *FMobileDevicesManager; }
  TMobileCameraServerAdminServer& AdminServer() const { return *FAdminServer; }
  TMobileCameraServerHTTPServer& HTTPServer() const { return *FHTTPServer; }
  TMobileCameraServerStreamServer& StreamServer() const { return *FStreamServer; }
  TStreamerInput& StreamerInput() const { return *FStreamerInput; }
  TMobileCameraDeviceEventManager& DeviceEventManager() const { return *FDeviceEventManager; }
  // nullptr while no announcement runs.
  TServicesAnnouncementServer* AnnouncementServer() const { return FAnnouncementServer.get(); }

  // The configuration's change handler: reopens the three servers on the configured ports and TLS
  // ports, then restarts the announcement.
  void ApplyConfig();
  void RestartAnnouncement();
  void ReleaseAnnouncement();

private:
  void Build();
  void TearDown();

  std::unique_ptr<TMobileCameraServerConfig> FConfig;
  std::unique_ptr<TMobileDevicesManager> FMobileDevicesManager;
  std::unique_ptr<TMobileCameraServerAdminServer> FAdminServer;
  std::unique_ptr<TMobileCameraServerHTTPServer> FHTTPServer;
  std::unique_ptr<TMobileCameraServerStreamServer> FStreamServer;
  std::unique_ptr<TStreamerInput> FStreamerInput;
  std::unique_ptr<TServicesAnnouncementServer> FAnnouncementServer;
  std::unique_ptr<TMobileCameraDeviceEventManager> FDeviceEventManager;
  // The administration listener's state as HTTP threads report it; written by ApplyConfig.
  std::atomic<int32_t> FAdminPort{0};
  std::atomic<int32_t> FAdminSSLPort{0};
  std::atomic<bool> FAdminActive{false};
};

// The live server, or nullptr.
TMobileCameraServer* MobileCameraServer();

}  // namespace roamlens
