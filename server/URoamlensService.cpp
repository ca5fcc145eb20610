/*
 * Owns the server object across the service's start and stop calls.
 */
#include "URoamlensService.h"

#include "UMobileCameraServer.h"

namespace roamlens {

TRoamlensService::TRoamlensService() = default;
TRoamlensService::~TRoamlensService() = default;

void TRoamlensService::ServiceStart(bool& started) {
  // Builds the server only when MobileCameraServer() reports none yet, so a second start keeps the
  // first.
  if (MobileCameraServer() == nullptr) FServer = std::make_unique<TMobileCameraServer>();
  started = true;
}

void TRoamlensService::ServiceStop(bool& stopped) {
  FServer.reset();
  stopped = true;
}

}  // namespace roamlens
