#pragma once
// The stream server's list of live device connections, with the idle sweep that closes silent ones.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "USimpleLists.h"
#include "UStreamServerConnection.h"
#include "UTimers.h"

namespace roamlens {

// The live device connections in address order; it does not own them (the manager does).
class TStreamServerConnectionList : public TSortedObjectList<TStreamServerConnection> {
public:
  using TSortedObjectList<TStreamServerConnection>::IndexOf;
  // The first connection holding the device named DeviceName ignoring case: its index or -1.
  int32_t IndexOf(std::string_view DeviceName) const;
  TStreamServerConnection* Locate(std::string_view DeviceName) const;
};

// Owns the device connections, ordered by object identity, behind one re-entrant lock that other
// threads (status, audio) take too. Created, used and freed on the stream server thread. Its lock is
// taken before the devices manager's.
class TStreamServerConnectionManager {
public:
  static constexpr int32_t SweepInterval = 5000;

  // The sweep timer belongs to the calling thread and is driven by Engine (default: the
  // process-wide engine). It runs only while a connection exists.
  explicit TStreamServerConnectionManager(TSharedTimerEngine* Engine = nullptr);
  ~TStreamServerConnectionManager();
  TStreamServerConnectionManager(const TStreamServerConnectionManager&) = delete;
  TStreamServerConnectionManager& operator=(const TStreamServerConnectionManager&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // A new connection for Socket, or nullptr when Socket already has one.
  TStreamServerConnection* CreateConnection(TStreamServer* Server, TServerSocketClient* Socket);
  TStreamServerConnection* LocateConnection(const TServerSocketClient* Socket);
  // The first connection holding the device named DeviceName ignoring case; nullptr for an empty name.
  TStreamServerConnection* LocateConnection(std::string_view DeviceName);
  TStreamServerConnection* LocateConnectionBySerial(uint64_t Serial);
  // Frees the connection of Socket, if any.
  void ReleaseConnection(const TServerSocketClient* Socket);
  // Frees every connection.
  void ClearConnections();
  int32_t Count();
  // nullptr outside 0..Count-1.
  TStreamServerConnection* GetConnection(int32_t Index);
  // Closes every connection that is timed out (the sweep timer's handler).
  void SweepConnections();

private:
  int32_t IndexOf(const TServerSocketClient* Socket) const;

  std::recursive_mutex FLock;
  // The manager frees what it takes out of the list.
  TStreamServerConnectionList FConnections;
  TSharedTimerRef FSweepTimer;
};

}  // namespace roamlens
