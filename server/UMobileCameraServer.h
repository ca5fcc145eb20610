#pragma once
// The single server object of the process: builds every server of the service, reconfigures them and
// tears them down. Stream connections, HTTP handlers and administration handlers reach their peers
// through the process-wide reference MobileCameraServer().

#include <string>

#include "UExceptions.h"

namespace roamlens {

inline constexpr const char* ServiceName = "RoamlensService";
inline constexpr const char* ServiceDisplayName = "Telvaris Mobile Camera Server";
inline constexpr const char* ServiceRegistryKey = "Software\\Telvaris Mobile Camera Server";
inline constexpr const char* ServiceRegistryKey32 = "Software\\Wow6432Node\\Telvaris Mobile Camera Server";
inline constexpr const char* AnotherServerCreatedMessage = "Another server is already created";

class TMobileCameraServer {
public:
  // Raises "Another server is already created" while another server exists. Any later failure frees
  // what was built and leaves the process-wide reference nil.
  TMobileCameraServer();
  ~TMobileCameraServer();
  TMobileCameraServer(const TMobileCameraServer&) = delete;
  TMobileCameraServer& operator=(const TMobileCameraServer&) = delete;

private:
  void Build();
  void TearDown();
};

// The live server, or nullptr.
TMobileCameraServer* MobileCameraServer();

}  // namespace roamlens
