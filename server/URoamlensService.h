#pragma once
// The service object: builds the single server when the service starts and frees it when it stops,
// both on the service thread.

#include <memory>

namespace roamlens {

class TMobileCameraServer;

class TRoamlensService {
public:
  TRoamlensService();
  ~TRoamlensService();

  // Builds the server unless one exists; `started` is always set.
  void ServiceStart(bool& started);
  // Frees the server when one exists; `stopped` is always set.
  void ServiceStop(bool& stopped);

private:
  std::unique_ptr<TMobileCameraServer> FServer;
};

}  // namespace roamlens
