#include "UStreamServerConnectionManager.h"

#include <algorithm>
#include <functional>

#include "UText.h"

namespace roamlens {

TStreamServerConnectionManager::TStreamServerConnectionManager(TSharedTimerEngine* Engine)
    : FSweepTimer(CreateSharedTimer(Engine)) {
  FSweepTimer->SetInterval(SweepInterval);
  FSweepTimer->SetOnTimer([this](TSharedTimer&) { SweepConnections(); });
}

TStreamServerConnectionManager::~TStreamServerConnectionManager() {
  // Disposed of on this, its creating thread, like every other use of the manager.
  FSweepTimer.reset();
  ClearConnections();
}

TStreamServerConnection* TStreamServerConnectionManager::CreateConnection(TStreamServer* Server,
                                                                          TServerSocketClient* Socket) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (IndexOf(Socket) >= 0) return nullptr;
  auto connection = std::make_unique<TStreamServerConnection>(Server, Socket);
  TStreamServerConnection* result = connection.get();
  const auto at = std::lower_bound(FConnections.begin(), FConnections.end(), result,
                                   [](const auto& item, const TStreamServerConnection* key) {
                                     return std::less<const TStreamServerConnection*>()(item.get(), key);
                                   });
  FConnections.insert(at, std::move(connection));
  if (FSweepTimer && !FSweepTimer->Enabled()) FSweepTimer->Start();
  return result;
}

int32_t TStreamServerConnectionManager::IndexOf(const TServerSocketClient* Socket) const {
  for (size_t i = 0; i < FConnections.size(); ++i) {
    if (FConnections[i]->Socket() == Socket) return static_cast<int32_t>(i);
  }
  return -1;
}

TStreamServerConnection* TStreamServerConnectionManager::LocateConnection(const TServerSocketClient* Socket) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  const int32_t index = IndexOf(Socket);
  return index >= 0 ? FConnections[static_cast<size_t>(index)].get() : nullptr;
}

TStreamServerConnection* TStreamServerConnectionManager::LocateConnection(std::string_view DeviceName) {
  if (DeviceName.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> g(FLock);
  for (const auto& c : FConnections) {
    if (AnsiSameText(c->DeviceName(), DeviceName)) return c.get();
  }
  return nullptr;
}

TStreamServerConnection* TStreamServerConnectionManager::LocateConnectionBySerial(uint64_t Serial) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  for (const auto& c : FConnections) {
    if (c->Serial() == Serial) return c.get();
  }
  return nullptr;
}

void TStreamServerConnectionManager::ReleaseConnection(const TServerSocketClient* Socket) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  const int32_t index = IndexOf(Socket);
  if (index < 0) return;
  // Out of the list before it goes, so that nothing its destruction triggers finds it.
  std::unique_ptr<TStreamServerConnection> doomed = std::move(FConnections[static_cast<size_t>(index)]);
  FConnections.erase(FConnections.begin() + index);
  doomed.reset();
  if (FConnections.empty() && FSweepTimer) FSweepTimer->Stop();
}

void TStreamServerConnectionManager::ClearConnections() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  std::vector<std::unique_ptr<TStreamServerConnection>> doomed;
  doomed.swap(FConnections);
  doomed.clear();
  if (FSweepTimer) FSweepTimer->Stop();
}

int32_t TStreamServerConnectionManager::Count() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return static_cast<int32_t>(FConnections.size());
}

TStreamServerConnection* TStreamServerConnectionManager::GetConnection(int32_t Index) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (Index < 0 || static_cast<size_t>(Index) >= FConnections.size()) return nullptr;
  return FConnections[static_cast<size_t>(Index)].get();
}

void TStreamServerConnectionManager::SweepConnections() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  for (const auto& c : FConnections) {
    if (c->IsTimedOut()) c->Close();
  }
}

}  // namespace roamlens
