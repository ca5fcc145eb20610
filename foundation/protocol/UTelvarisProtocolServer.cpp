/*
 * Runs a TCP command server. A TSocketServer accepts clients, and for each one ClientConnect asks
 * AcceptConnection, then has the TClientConnectionManager build a connection object through its
 * ConnectionClass factory and keep it in its list. Each connection hooks its socket's events,
 * drains incoming bytes into its receive buffer and cuts them into frames with DecodeCommandFrame;
 * each frame is dispatched as a command object or as an unknown command. Sends go through
 * EncodeCommandFrame. On disconnect the server runs its handlers first and frees the connection
 * after, all under the manager's recursive lock.
 */
#include "UTelvarisProtocolServer.h"

#include <algorithm>

#include "UCommParams.h"
#include "UTCPIPConfig.h"

namespace roamlens {

const char* const SClientSocketNotProvided = "Client socket not provided";

// ---- Connection ---------------------------------------------------------------------------------

TCustomTelvarisProtocolServerClientConnection::TCustomTelvarisProtocolServerClientConnection(
    TServerSocketClient* ClientSocket)
    : FClientSocket(ClientSocket) {
  // The check comes before any use of the socket, so a null socket raises before an event is
  // hooked.
  if (!ClientSocket) throw Exception(SClientSocketNotProvided);
  // The lambdas capture this, so the destructor must clear them before the object goes away.
  FClientSocket->OnDataAvailable = [this](TServerSocketClient*, uint16_t Error) { DataAvailable(Error); };
  FClientSocket->OnSendData = [this](TServerSocketClient*, int32_t BytesSent) { DoSendData(BytesSent); };
  FClientSocket->OnDataSent = [this](TServerSocketClient*, uint16_t Error) { DoDataSent(Error); };
  // Socket errors are reported through the close that follows them.
  FClientSocket->OnError = [](TServerSocketClient*) {};
  // Whatever escapes an event of this socket leaves the connection open.
  FClientSocket->OnBgException = [](TServerSocketClient*, const std::exception&, bool& CanClose) { CanClose = false; };
}

// Each hook set in the constructor is reset here.
TCustomTelvarisProtocolServerClientConnection::~TCustomTelvarisProtocolServerClientConnection() {
  // The socket outlives this object until the socket layer frees it: it must not call back here.
  FClientSocket->OnDataAvailable = nullptr;
  FClientSocket->OnSendData = nullptr;
  FClientSocket->OnDataSent = nullptr;
  FClientSocket->OnError = nullptr;
  FClientSocket->OnBgException = nullptr;
}

bool TCustomTelvarisProtocolServerClientConnection::IsConnected() const { return FClientSocket->IsConnected(); }

// A send on a socket that is no longer connected is dropped without an error.
void TCustomTelvarisProtocolServerClientConnection::SendData(const void* Data, int32_t Len) {
  if (IsConnected()) FClientSocket->Send(Data, Len);
}

// Checking the connection first avoids encoding a frame that would only be dropped.
void TCustomTelvarisProtocolServerClientConnection::SendCommand(std::string_view Command, TCommParams* Params) {
  if (!IsConnected()) return;
  const TBytes frame = EncodeCommandFrame(Command, Params);
  SendData(frame.data(), static_cast<int32_t>(frame.size()));
}

void TCustomTelvarisProtocolServerClientConnection::SendCommCommand(TCommCommand& Command) {
  SendCommand(Command.CommandName(), &Command.GetParams());
}

void TCustomTelvarisProtocolServerClientConnection::SendCommCommand(std::unique_ptr<TCommCommand> Command) {
  if (Command) SendCommCommand(*Command);
}

// Only the class's Name goes out, with a null parameter block.
void TCustomTelvarisProtocolServerClientConnection::SendCommCommand(TCommCommandClass Command) {
  SendCommand(Command->Name, nullptr);
}

// FClosing is set before the delayed close, so ProcessReceiveBuffer stops at its next loop test,
// and DataAvailable discards any later bytes.
void TCustomTelvarisProtocolServerClientConnection::Close() {
  FClosing = true;
  FClientSocket->CloseDelayed();
}

void TCustomTelvarisProtocolServerClientConnection::DoUnknownCommand(const std::string& Command, TCommParams& Params) {
  if (OnUnknownCommand) OnUnknownCommand(this, Command, Params);
}

void TCustomTelvarisProtocolServerClientConnection::DoCommCommand(TCommCommand& Command) {
  if (OnCommCommand) OnCommCommand(this, Command);
}

void TCustomTelvarisProtocolServerClientConnection::DoSendData(int32_t BytesSent) {
  if (OnSendData) OnSendData(this, BytesSent);
}

void TCustomTelvarisProtocolServerClientConnection::DoDataSent(uint16_t Error) {
  if (OnDataSent) OnDataSent(this, Error);
}

// A nonzero Error skips the read, but bytes already buffered are then not processed until the next
// event.
void TCustomTelvarisProtocolServerClientConnection::DataAvailable(uint16_t Error) {
  if (Error != 0) return;
  uint8_t* scratch = ThreadReceiveScratch();
  for (;;) {
    // The socket is read until Receive returns 0 or less, so one event drains everything queued,
    // in chunks of up to ReceiveDataSize through the thread's shared scratch area.
    const int32_t n = FClientSocket->Receive(scratch, static_cast<int32_t>(ReceiveDataSize));
    if (n <= 0) break;
    // A connection on its way out reads what arrives but keeps none of it.
    if (!FClosing) FReceiveBuffer.AppendBuffer(scratch, n);
  }
  // Runs even when nothing new arrived, which is harmless: an empty buffer ends the loop at once.
  ProcessReceiveBuffer();
}

void TCustomTelvarisProtocolServerClientConnection::ProcessReceiveBuffer() {
  TCommParams params;
  std::string name;
  // The loop also stops as soon as a handler calls Close, leaving any later frames unhandled.
  while (!FClosing && FReceiveBuffer.Size() > 0) {
    const int32_t result = DecodeCommandFrame(FReceiveBuffer.Data(), static_cast<size_t>(FReceiveBuffer.Size()), name,
                                              params, MaxFrameLength());
    // A result of 0 keeps the bytes for the next read; a positive result is the length of the
    // frame that was decoded.
    if (result == 0) return;
    // A negative result drops every buffered byte and closes, since no later frame boundary can be
    // trusted.
    if (result < 0) {
      FReceiveBuffer.ClearBuffer(false);
      Close();
      return;
    }
    // The frame is removed before its handler runs, so an exception in the handler cannot make the
    // same frame be served again. Example: 30 buffered bytes holding a 12-byte frame leave 18 for
    // the next pass.
    FReceiveBuffer.DeleteBuffer(result);
    try {
      // A command that cannot be built or handled costs its own frame only; the frames behind it
      // are served in the same pass instead of waiting for more data.
      std::unique_ptr<TCommCommand> command = CreateCommandFromFrame(name, params);
      if (command)
        DoCommCommand(*command);
      else
        DoUnknownCommand(name, params);
    } catch (const std::exception&) {
    }
  }
}

// ---- Connection manager -------------------------------------------------------------------------

TClientConnectionManager::TClientConnectionManager()
    : ConnectionClass([](TServerSocketClient* ClientSocket) {
        // The default factory makes the base connection class; SetConnectionClass replaces it.
        return std::make_unique<TCustomTelvarisProtocolServerClientConnection>(ClientSocket);
      }) {}

TClientConnectionManager::~TClientConnectionManager() { ClearConnections(); }

TCustomTelvarisProtocolServerClientConnection* TClientConnectionManager::CreateConnection(
    TServerSocketClient* ClientSocket) {
  // FLock is recursive, so this also works when the caller already holds it through the manager's
  // lock().
  std::lock_guard guard(FLock);
  // A socket already in the list gets no second connection; the caller sees nullptr.
  if (LocateConnection(ClientSocket)) return nullptr;
  FConnections.push_back(ConnectionClass(ClientSocket));
  return FConnections.back().get();
}

TCustomTelvarisProtocolServerClientConnection* TClientConnectionManager::LocateConnection(
    TServerSocketClient* ClientSocket) const {
  for (const auto& c : FConnections)
    if (c->ClientSocket() == ClientSocket) return c.get();
  return nullptr;
}

void TClientConnectionManager::ReleaseConnection(TServerSocketClient* ClientSocket) {
  // Declared before the guard so it is destroyed after the guard: the connection's destructor runs
  // once the lock is released.
  std::unique_ptr<TCustomTelvarisProtocolServerClientConnection> doomed;
  std::lock_guard guard(FLock);
  auto it = std::find_if(FConnections.begin(), FConnections.end(),
                         [ClientSocket](const auto& c) { return c->ClientSocket() == ClientSocket; });
  if (it == FConnections.end()) return;
  // The connection is moved out of the list first, so the list is consistent before the object is
  // freed.
  doomed = std::move(*it);
  FConnections.erase(it);
}

void TClientConnectionManager::ClearConnections() {
  // Same order as in ReleaseConnection: the swapped-out connections are freed after the lock is
  // released.
  std::vector<std::unique_ptr<TCustomTelvarisProtocolServerClientConnection>> doomed;
  std::lock_guard guard(FLock);
  doomed.swap(FConnections);
}

TCustomTelvarisProtocolServerClientConnection* TClientConnectionManager::Item(int32_t Index) const {
  // Takes no lock; callers bracket it with LockConnections and UnlockConnections.
  if (Index < 0 || Index >= Count()) return nullptr;
  return FConnections[static_cast<size_t>(Index)].get();
}

// ---- Server -------------------------------------------------------------------------------------

TCustomTelvarisProtocolServer::TCustomTelvarisProtocolServer()
    : FServerSocket(std::make_unique<TSocketServer>()), FConnections(std::make_unique<TClientConnectionManager>()) {
  // Every accepted socket is made as the protocol server's client-socket class.
  FServerSocket->ClientClass = [] { return std::make_unique<TCustomTelvarisProtocolServerClientSocket>(); };
  FServerSocket->OnClientConnect = [this](TSocketServer*, TServerSocketClient* Client, uint16_t Error) {
    ClientConnect(Client, Error);
  };
  FServerSocket->OnClientDisconnect = [this](TSocketServer*, TServerSocketClient* Client, uint16_t) {
    ClientDisconnect(Client);
  };
  // A listener that cannot open leaves the server active and silent, as its owner expects.
  FServerSocket->OnError = [](TSocketServer*) {};
  // An exception escaping a listener event does not close the listener.
  FServerSocket->OnBgException = [](TSocketServer*, const std::exception&, bool& CanClose) { CanClose = false; };
}

TCustomTelvarisProtocolServer::~TCustomTelvarisProtocolServer() {
  // Connections are freed first because they unhook events of sockets that the server socket owns.
  FConnections->ClearConnections();
  FServerSocket.reset();
}

// Setting the current state again does nothing, so the port and address fields are only copied on
// a real change to active.
void TCustomTelvarisProtocolServer::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    // These fields are copied only here, which is why changes to them wait for the next
    // activation.
    FServerSocket->Port = Port;
    FServerSocket->SSLPort = SSLPort;
    FServerSocket->BindAddressV4 = BindAddressV4;
    FServerSocket->BindAddressV6 = BindAddressV6;
    FServerSocket->StartListen();
  } else {
    // Only the listeners close; the connection list is left untouched.
    FServerSocket->Close();
  }
  FActive = Value;
}

uint16_t TCustomTelvarisProtocolServer::ListeningPort() const { return FServerSocket->ListeningPort(); }

void TCustomTelvarisProtocolServer::SetConnectionClass(TClientConnectionClass Value) {
  FConnections->ConnectionClass = std::move(Value);
}

TCustomTelvarisProtocolServerClientConnection* TCustomTelvarisProtocolServer::GetConnection(int32_t Index) const {
  return FConnections->Item(Index);
}

// Accepts unless the OnAcceptConnection handler sets Accept to false.
bool TCustomTelvarisProtocolServer::AcceptConnection(TServerSocketClient* ClientSocket) {
  bool accept = true;
  if (OnAcceptConnection) OnAcceptConnection(this, ClientSocket, accept);
  return accept;
}

void TCustomTelvarisProtocolServer::ClientConnected(TCustomTelvarisProtocolServerClientConnection* Connection) {
  if (OnClientConnected) OnClientConnected(this, Connection);
}

void TCustomTelvarisProtocolServer::ClientDisconnected(TCustomTelvarisProtocolServerClientConnection* Connection) {
  if (OnClientDisconnected) OnClientDisconnected(this, Connection);
}

void TCustomTelvarisProtocolServer::ClientConnect(TServerSocketClient* ClientSocket, uint16_t Error) {
  if (Error != 0) return;
  // Nagle's algorithm is turned off for each accepted socket unless the TCP/IP configuration
  // disables that.
  if (!TCPIPConfig().DisableNoDelay) ClientSocket->SetTcpNoDelay(true);
  if (!AcceptConnection(ClientSocket)) {
    ClientSocket->Close();
    return;
  }
  TCustomTelvarisProtocolServerClientConnection* connection;
  {
    // Locks through the manager's lock() and unlock(); the recursive mutex lets CreateConnection
    // take it again.
    std::lock_guard guard(*FConnections);
    connection = FConnections->CreateConnection(ClientSocket);
    if (!connection) return;
    // Runs under the lock, after the connection is in the list, so a first message can go out
    // before other threads can see the connection half set up.
    connection->AfterConstruction();
  }
  // The connected handler runs outside the lock.
  ClientConnected(connection);
}

void TCustomTelvarisProtocolServer::ClientDisconnect(TServerSocketClient* ClientSocket) {
  // The lock is held across the handler and the release, so no other thread frees or reads a
  // connection that is being torn down.
  std::lock_guard guard(*FConnections);
  TCustomTelvarisProtocolServerClientConnection* connection = FConnections->LocateConnection(ClientSocket);
  if (!connection) return;
  // Handlers run while the connection is still in the list and alive; it is freed right after.
  ClientDisconnected(connection);
  FConnections->ReleaseConnection(ClientSocket);
}

}  // namespace roamlens
