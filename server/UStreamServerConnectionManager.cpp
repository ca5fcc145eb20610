/*
 * Keeps the stream server's live device connections. CreateConnection builds and lists one per
 * socket, lookups find it by socket, device name or serial, and ReleaseConnection or
 * ClearConnections take it out and free it. Every step runs under the one re-entrant lock. The
 * sweep timer starts with the first connection, stops when the list empties, and closes
 * connections that have gone idle.
 */
#include "UStreamServerConnectionManager.h"

#include <algorithm>
#include <functional>

#include "UText.h"

namespace roamlens {

int32_t TStreamServerConnectionList::IndexOf(std::string_view DeviceName) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // The first match in list order wins. A connection that has not logged in has an empty name,
    // which is why the manager's name lookup refuses an empty name.
    if (AnsiSameText(GetItem(i)->DeviceName(), DeviceName)) return i;
  }
  return -1;
}

TStreamServerConnection* TStreamServerConnectionList::Locate(std::string_view DeviceName) const {
  const int32_t index = IndexOf(DeviceName);
  return index >= 0 ? GetItem(index) : nullptr;
}

TStreamServerConnectionManager::TStreamServerConnectionManager(TSharedTimerEngine* Engine)
    : FSweepTimer(CreateSharedTimer(Engine)) {
  FSweepTimer->SetInterval(SweepInterval);
  FSweepTimer->SetOnTimer([this](TSharedTimer&) { SweepConnections(); });
}

TStreamServerConnectionManager::~TStreamServerConnectionManager() {
  // Disposed of on this, its creating thread, like every other use of the manager.
  FSweepTimer.reset();
  // The timer goes first, so no sweep can run while the connections are being freed;
  // ClearConnections then skips the null timer.
  ClearConnections();
}

TStreamServerConnection* TStreamServerConnectionManager::CreateConnection(TStreamServer* Server,
                                                                          TServerSocketClient* Socket) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  // A socket that already has a connection gets nothing, and no second connection is built.
  if (IndexOf(Socket) >= 0) return nullptr;
  auto connection = std::make_unique<TStreamServerConnection>(Server, Socket);
  TStreamServerConnection* result = connection.get();
  // Added while the unique_ptr still owns it, so a throwing Add frees the connection. After the
  // release the list holds the only pointer.
  FConnections.Add(result);
  (void)connection.release();
  // Started lazily: an empty manager keeps no timer running.
  if (FSweepTimer && !FSweepTimer->Enabled()) FSweepTimer->Start();
  return result;
}

int32_t TStreamServerConnectionManager::IndexOf(const TServerSocketClient* Socket) const {
  for (int32_t i = 0; i < FConnections.Count(); ++i) {
    if (FConnections[i]->Socket() == Socket) return i;
  }
  return -1;
}

TStreamServerConnection* TStreamServerConnectionManager::LocateConnection(const TServerSocketClient* Socket) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  const int32_t index = IndexOf(Socket);
  return index >= 0 ? FConnections[index] : nullptr;
}

TStreamServerConnection* TStreamServerConnectionManager::LocateConnection(std::string_view DeviceName) {
  if (DeviceName.empty()) return nullptr;
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FConnections.Locate(DeviceName);
}

// Serials are never reused, so a stale serial finds nothing rather than a later connection on the
// same socket.
TStreamServerConnection* TStreamServerConnectionManager::LocateConnectionBySerial(uint64_t Serial) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  for (int32_t i = 0; i < FConnections.Count(); ++i) {
    if (FConnections[i]->Serial() == Serial) return FConnections[i];
  }
  return nullptr;
}

void TStreamServerConnectionManager::ReleaseConnection(const TServerSocketClient* Socket) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  const int32_t index = IndexOf(Socket);
  if (index < 0) return;
  // Out of the list before it goes, so that nothing its destruction triggers finds it.
  std::unique_ptr<TStreamServerConnection> doomed(FConnections[index]);
  FConnections.Delete(index);
  doomed.reset();
  if (FConnections.Count() == 0 && FSweepTimer) FSweepTimer->Stop();
}

void TStreamServerConnectionManager::ClearConnections() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  std::vector<std::unique_ptr<TStreamServerConnection>> doomed;
  // As in ReleaseConnection, the list is emptied before any connection is destroyed.
  for (int32_t i = 0; i < FConnections.Count(); ++i) doomed.emplace_back(FConnections[i]);
  FConnections.Clear();
  doomed.clear();
  if (FSweepTimer) FSweepTimer->Stop();
}

int32_t TStreamServerConnectionManager::Count() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  return FConnections.Count();
}

TStreamServerConnection* TStreamServerConnectionManager::GetConnection(int32_t Index) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (Index < 0 || Index >= FConnections.Count()) return nullptr;
  return FConnections[Index];
}

void TStreamServerConnectionManager::SweepConnections() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  for (int32_t i = 0; i < FConnections.Count(); ++i) {
    // Close only asks the socket to close. The connection stays listed until its disconnect event
    // calls ReleaseConnection, so the loop never sees the list change.
    if (FConnections[i]->IsTimedOut()) FConnections[i]->Close();
  }
}

}  // namespace roamlens
