#include "UMobileCameraServer.h"

#include <atomic>

#include "UMobileCameraServerLibrary.h"
#include "ULocalization.h"
#include "URegistry.h"
#include "UTConfig.h"

namespace roamlens {

namespace {
std::atomic<TMobileCameraServer*> g_server{nullptr};
}  // namespace

TMobileCameraServer* MobileCameraServer() { return g_server.load(std::memory_order_acquire); }

TMobileCameraServer::TMobileCameraServer() {
  if (MobileCameraServer() != nullptr) throw Exception(AnotherServerCreatedMessage);
  try {
    T64BitCompatMoveKeys::Convert32To64Bit(HKEY_LOCAL_MACHINE, ServiceRegistryKey32, ServiceRegistryKey);
    LoadActiveLanguage(HKEY_LOCAL_MACHINE);
    InitializeLibrary();
    g_server.store(this, std::memory_order_release);
    Build();
  } catch (...) {
    TearDown();
    TMobileCameraServer* self = this;
    g_server.compare_exchange_strong(self, nullptr);
    throw;
  }
}

TMobileCameraServer::~TMobileCameraServer() {
  TearDown();
  TMobileCameraServer* self = this;
  g_server.compare_exchange_strong(self, nullptr);
}

void TMobileCameraServer::Build() {}

void TMobileCameraServer::TearDown() {}

}  // namespace roamlens
