#pragma once
// The reusable TCP server of the command protocol: plain and TLS listeners, one connection object per
// accepted client, the client's byte stream cut into frames, frames turned into command objects and
// handed to virtual handlers, commands sent back as frames. It has no login, keep-alive or replies of
// its own; derived servers add them.
//
// Everything runs on the thread that creates the server: socket events, handlers and sends. Other
// threads that walk the connections hold LockConnections.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "UCommandFrames.h"
#include "UCommunicationLibrary.h"
#include "USocketServer.h"
#include "UTBuffer.h"

namespace roamlens {

class TCustomTelvarisProtocolServer;

extern const char* const SClientSocketNotProvided;  // "Client socket not provided"

// The client-socket class the listening socket makes for every accepted connection.
class TCustomTelvarisProtocolServerClientSocket : public TServerSocketClient {};

// One accepted client: its receive buffer, the frame cutting and the command handlers.
class TCustomTelvarisProtocolServerClientConnection {
public:
  // Size of the scratch area each read of the socket goes through (one per thread, shared by the
  // connections it serves).
  static constexpr size_t ReceiveDataSize = ThreadReceiveScratchSize;

  // Raises SClientSocketNotProvided for a null socket. Hooks the socket's events; the socket stays
  // the socket layer's.
  explicit TCustomTelvarisProtocolServerClientConnection(TServerSocketClient* ClientSocket);
  virtual ~TCustomTelvarisProtocolServerClientConnection();
  TCustomTelvarisProtocolServerClientConnection(const TCustomTelvarisProtocolServerClientConnection&) = delete;
  TCustomTelvarisProtocolServerClientConnection& operator=(const TCustomTelvarisProtocolServerClientConnection&) = delete;

  // Runs once the connection is in its server's list, with the derived object complete: the place
  // for a first message to the client.
  virtual void AfterConstruction() {}

  TServerSocketClient* ClientSocket() const { return FClientSocket; }
  bool IsConnected() const;
  // True once Close was asked for: no further frame of this client is handled.
  bool Closing() const { return FClosing; }

  // Sends are dropped silently while the socket is not connected.
  virtual void SendCommand(std::string_view Command, TCommParams* Params);
  // Sends the command's name and GetParams; the command stays the caller's.
  virtual void SendCommCommand(TCommCommand& Command);
  // Sends the command, then frees it (also when the send raises).
  void SendCommCommand(std::unique_ptr<TCommCommand> Command);
  // Sends the class's name with no parameter block.
  virtual void SendCommCommand(TCommCommandClass Command);
  virtual void SendData(const void* Data, int32_t Len);
  // Closes once the current socket event has been handled; queued bytes leave first.
  virtual void Close();

  // The largest frame this connection accepts now; a frame declared larger closes it.
  virtual uint32_t MaxFrameLength() const { return MaxCommandFrameLength; }

  std::function<void(TCustomTelvarisProtocolServerClientConnection* Sender, const std::string& Command,
                     TCommParams& Params)>
      OnUnknownCommand;
  std::function<void(TCustomTelvarisProtocolServerClientConnection* Sender, TCommCommand& Command)> OnCommCommand;
  std::function<void(TCustomTelvarisProtocolServerClientConnection* Sender, int32_t BytesSent)> OnSendData;
  std::function<void(TCustomTelvarisProtocolServerClientConnection* Sender, uint16_t Error)> OnDataSent;

  // Cuts and dispatches every complete frame held in the receive buffer (the data-available event
  // calls it after reading the socket).
  void ProcessReceiveBuffer();
  // Bytes received and not yet cut into frames.
  int32_t PendingBytes() const { return FReceiveBuffer.Size(); }

protected:
  virtual void DoUnknownCommand(const std::string& Command, TCommParams& Params);
  virtual void DoCommCommand(TCommCommand& Command);
  virtual void DoSendData(int32_t BytesSent);
  virtual void DoDataSent(uint16_t Error);

private:
  void DataAvailable(uint16_t Error);

  TServerSocketClient* FClientSocket;
  TBuffer FReceiveBuffer;
  bool FClosing = false;
};

// Makes the connection object of an accepted client.
using TClientConnectionClass =
    std::function<std::unique_ptr<TCustomTelvarisProtocolServerClientConnection>(TServerSocketClient* ClientSocket)>;

// The live connections of a server, owned, with the lock that guards the list.
class TClientConnectionManager {
public:
  TClientConnectionManager();
  ~TClientConnectionManager();
  TClientConnectionManager(const TClientConnectionManager&) = delete;
  TClientConnectionManager& operator=(const TClientConnectionManager&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // Under the lock: nullptr when the socket already has a connection; else a new one from
  // ConnectionClass, appended.
  TCustomTelvarisProtocolServerClientConnection* CreateConnection(TServerSocketClient* ClientSocket);
  // The socket's connection or nullptr; takes no lock.
  TCustomTelvarisProtocolServerClientConnection* LocateConnection(TServerSocketClient* ClientSocket) const;
  // Under the lock: removes and frees the socket's connection.
  void ReleaseConnection(TServerSocketClient* ClientSocket);
  // Under the lock: frees every connection.
  void ClearConnections();

  int32_t Count() const { return static_cast<int32_t>(FConnections.size()); }
  TCustomTelvarisProtocolServerClientConnection* Item(int32_t Index) const;

  TClientConnectionClass ConnectionClass;

private:
  std::vector<std::unique_ptr<TCustomTelvarisProtocolServerClientConnection>> FConnections;
  mutable std::recursive_mutex FLock;
};

// The listening server of the command protocol.
class TCustomTelvarisProtocolServer {
public:
  TCustomTelvarisProtocolServer();
  virtual ~TCustomTelvarisProtocolServer();
  TCustomTelvarisProtocolServer(const TCustomTelvarisProtocolServer&) = delete;
  TCustomTelvarisProtocolServer& operator=(const TCustomTelvarisProtocolServer&) = delete;

  // The plain port (0: the system picks one) and the TLS port (0 or less: no TLS listener); they take
  // effect at the next activation.
  int32_t Port = 0;
  int32_t SSLPort = 0;
  // The listeners' addresses, as the socket server's (every address by default; an empty IPv6
  // address: no IPv6 listener); they take effect at the next activation.
  std::string BindAddressV4 = AnyIPv4Address;
  std::string BindAddressV6 = AnyIPv6Address;

  bool Active() const { return FActive; }
  // True: listens on both addresses (the IPv6 one where available) on both ports. A listener that
  // cannot open is not reported: the server counts as active all the same. False: closes the
  // listeners only; open connections stay.
  void SetActive(bool Value);
  // The port the plain IPv4 listener is bound to; 0 when it does not listen.
  uint16_t ListeningPort() const;
  TSocketServer& ServerSocket() const { return *FServerSocket; }

  void SetConnectionClass(TClientConnectionClass Value);

  // Bracket the two readers below.
  void LockConnections() { FConnections->Lock(); }
  void UnlockConnections() { FConnections->Unlock(); }
  int32_t GetConnectionCount() const { return FConnections->Count(); }
  // nullptr outside 0 .. count-1.
  TCustomTelvarisProtocolServerClientConnection* GetConnection(int32_t Index) const;

  std::function<void(TCustomTelvarisProtocolServer* Sender, TServerSocketClient* ClientSocket, bool& Accept)>
      OnAcceptConnection;
  std::function<void(TCustomTelvarisProtocolServer* Sender, TCustomTelvarisProtocolServerClientConnection* Connection)>
      OnClientConnected;
  std::function<void(TCustomTelvarisProtocolServer* Sender, TCustomTelvarisProtocolServerClientConnection* Connection)>
      OnClientDisconnected;

protected:
  virtual bool AcceptConnection(TServerSocketClient* ClientSocket);
  virtual void ClientConnected(TCustomTelvarisProtocolServerClientConnection* Connection);
  virtual void ClientDisconnected(TCustomTelvarisProtocolServerClientConnection* Connection);

private:
  void ClientConnect(TServerSocketClient* ClientSocket, uint16_t Error);
  void ClientDisconnect(TServerSocketClient* ClientSocket);

  // The connections go before the listening socket: they unhook the sockets it owns.
  std::unique_ptr<TSocketServer> FServerSocket;
  std::unique_ptr<TClientConnectionManager> FConnections;
  bool FActive = false;
};

}  // namespace roamlens
