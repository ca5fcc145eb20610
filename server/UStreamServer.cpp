/*
 * Runs the device listener and the thread that owns it. TStreamServer accepts sockets, turns away
 * source addresses holding too many connections that have not logged in, reports its connections
 * and queues audio for a device onto its own message loop. TMobileCameraServerStreamServer creates
 * that server inside Execute, so the server's loop is the thread's loop, then publishes the loop
 * and any start error under FReadyLock. Activation and status calls reach the server through
 * RunOnServer, which blocks until the thread has run them. Connection info and audio take
 * FServerLock and call the server directly.
 */
#include "UStreamServer.h"

#include "UMobileCameraServerCommands.h"
#include "USocketServer.h"
#include "UStreamServerConnectionManager.h"

namespace roamlens {

namespace {

constexpr const char* SStreamServerContextIncomplete = "Stream server needs the devices manager, the media fan-out and the event manager";

// Runs in the initializer of FContext, the first member, so a context missing any of the three
// services throws before the loop reference, the connection manager or the socket server exist.
const TStreamServerContext& RequireContext(const TStreamServerContext& context) {
  if (context.DevicesManager == nullptr || context.StreamerInput == nullptr || context.EventManager == nullptr)
    throw Exception(SStreamServerContextIncomplete);
  return context;
}

}  // namespace

// ---- TStreamServer ------------------------------------------------------------------------------

TStreamServer::TStreamServer(const TStreamServerContext& Context)
    : FContext(RequireContext(Context)),
      FLoop(TMessageLoop::Current().Ref()),
      FAlive(std::make_shared<TStreamServer*>(this)),
      FConnectionManager(std::make_unique<TStreamServerConnectionManager>(Context.TimerEngine)),
      FSocketServer(std::make_unique<TSocketServer>()) {
  FSocketServer->OnClientConnect = [this](TSocketServer*, TServerSocketClient* client, uint16_t error) {
    ClientConnect(client, error);
  };
  FSocketServer->OnClientDisconnect = [this](TSocketServer*, TServerSocketClient* client, uint16_t) {
    ClientDisconnect(client);
  };
  // A listener that cannot open leaves Active false; the next activation tries again.
  FSocketServer->OnError = [](TSocketServer*) {};
  // Clearing canClose keeps a handler's exception from closing the listener.
  FSocketServer->OnBgException = [](TSocketServer*, const std::exception&, bool& canClose) { canClose = false; };
}

TStreamServer::~TStreamServer() {
  // Emptied first: audio tasks still queued on the loop then find the weak pointer expired and do
  // nothing.
  FAlive.reset();
  // Sockets are dropped and connections cleared while the manager and handlers still exist, so
  // each connection releases its device before the listener goes.
  FSocketServer->DisconnectAll();
  FSocketServer->Close();
  FConnectionManager->ClearConnections();
  // Detached before the socket server is freed, so its teardown cannot call ClientConnect or
  // ClientDisconnect on a manager that is about to go.
  FSocketServer->OnClientConnect = nullptr;
  FSocketServer->OnClientDisconnect = nullptr;
  FSocketServer.reset();
  FConnectionManager.reset();
}

void TStreamServer::SetActive(bool Value) {
  if (Value) {
    if (FActive) return;
    // Settings are copied only when activating; a Port changed while active takes effect only
    // after a false-then-true cycle.
    FSocketServer->Port = Port;
    FSocketServer->SSLPort = SSLPort;
    FSocketServer->BindAddressV4 = BindAddressV4;
    FSocketServer->BindAddressV6 = BindAddressV6;
    FSocketServer->StartListen();
  } else {
    // Also when the main listener failed to open: a TLS listener may have opened without it.
    FSocketServer->DisconnectAll();
    FSocketServer->Close();
  }
  // Read back in both branches: a StartListen that opened nothing leaves FActive false, so the
  // next SetActive(true) passes the early return and tries again.
  FActive = FSocketServer->IsListening();
}

uint16_t TStreamServer::ListeningPort() const { return FSocketServer->ListeningPort(); }

uint16_t TStreamServer::SSLListeningPort() const {
  // The first listening IPv4 TLS listener gives the port; with SSLPort 0 or a TLS listener that
  // failed to open, the result is 0.
  for (size_t i = 0; i < FSocketServer->ListenerCount(); ++i) {
    const TSocketServer::TListenerInfo info = FSocketServer->Listener(i);
    if (info.Tls && info.Listening && !info.IPv6) return info.Port;
  }
  return 0;
}

void TStreamServer::ClientConnect(TServerSocketClient* Client, uint16_t Error) {
  // A failed accept creates no connection.
  if (Error != 0) return;
  Client->SetTcpNoDelay(true);
  const std::string address = Client->GetPeerAddr();
  uint32_t waiting = 0;
  {
    // Counted under the manager lock because GetConnectionInfo and SendAudioToDevice read the list
    // from other threads.
    std::lock_guard<TStreamServerConnectionManager> g(*FConnectionManager);
    for (int32_t i = 0; i < FConnectionManager->Count(); ++i) {
      const TStreamServerConnection* connection = FConnectionManager->GetConnection(i);
      if (!connection->LoginAccepted() && connection->Address() == address) ++waiting;
    }
  }
  // With the default limit of 32, the 33rd connection from one address that has not logged in is
  // closed here, before any connection object exists for it.
  if (waiting >= MaxPreLoginConnectionsPerAddress) {
    Client->Close();
    return;
  }
  FConnectionManager->CreateConnection(this, Client);
}

void TStreamServer::ClientDisconnect(TServerSocketClient* Client) { FConnectionManager->ReleaseConnection(Client); }

void TStreamServer::GetConnectionInfo(TMobileCameraServerDeviceConnectionInfoList& Connections) {
  Connections.Clear();
  std::lock_guard<TStreamServerConnectionManager> g(*FConnectionManager);
  for (int32_t i = 0; i < FConnectionManager->Count(); ++i) {
    TStreamServerConnection* connection = FConnectionManager->GetConnection(i);
    TMobileCameraServerDeviceConnectionInfo info;
    // ID is the position in the list, so it shifts as earlier connections leave.
    info.ID = i;
    info.Device = connection->DeviceName();
    info.Address = connection->Address();
    info.Traffic = connection->TrafficRate();
    info.ConnectionTime = connection->ConnectionTime();
    Connections.Add(info);
  }
}

void TStreamServer::SendAudioToDevice(const std::string& DeviceName, const TPCMAudioData& PCMData) {
  // Checked before the lookup, so audio a device cannot play never takes the lock.
  if (!IsDevicePCMAudio(PCMData)) return;
  uint64_t serial = 0;
  {
    std::lock_guard<TStreamServerConnectionManager> g(*FConnectionManager);
    const TStreamServerConnection* connection = FConnectionManager->LocateConnection(DeviceName);
    if (connection == nullptr) return;
    // The serial is kept rather than the pointer: the connection may be freed before the task
    // runs, and a device that reconnects gets a new serial, so queued audio never reaches the new
    // connection.
    serial = connection->Serial();
  }
  const auto* first = static_cast<const uint8_t*>(PCMData.Data);
  // The caller's buffer need not outlive this call; the posted task owns this copy.
  TBytes samples(first, first + PCMData.Len);
  // The socket belongs to this server's thread: the send runs there, behind the audio posted before.
  FLoop.Post([alive = std::weak_ptr<TStreamServer*>(FAlive), serial, info = PCMData.Info,
              timestamp = PCMData.Timestamp, samples = std::move(samples)] {
    const auto server = alive.lock();
    if (!server) return;
    TStreamServerConnectionManager& manager = *(*server)->FConnectionManager;
    std::lock_guard<TStreamServerConnectionManager> g(manager);
    TStreamServerConnection* connection = manager.LocateConnectionBySerial(serial);
    if (connection == nullptr) return;
    TPCMAudioData data;
    data.Info = info;
    data.Data = samples.data();
    // Points into the task's own copy, which lives until the task ends.
    data.Len = static_cast<int32_t>(samples.size());
    data.Timestamp = timestamp;
    connection->SendPCMAudio(data);
  });
}

// ---- TMobileCameraServerStreamServer ------------------------------------------------------------

TMobileCameraServerStreamServer::TMobileCameraServerStreamServer(const TStreamServerContext& Context)
    : TSimpleThread(StreamServerThreadName), FContext(Context) {
  // Start returns at once; the wait ends when Execute sets FLoopReady, which it does whether or
  // not the server was created.
  Start();
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> g(FReadyLock);
    FReady.wait(g, [this] { return FLoopReady; });
    error = FStartError;
  }
  // A failure of the server constructor inside the thread is rethrown here after Stop, so the
  // creator sees the server's own exception.
  if (error) {
    Stop();
    std::rethrow_exception(error);
  }
}

TMobileCameraServerStreamServer::~TMobileCameraServerStreamServer() { Stop(); }

void TMobileCameraServerStreamServer::Execute() {
  TMessageLoop& loop = TMessageLoop::Current();
  std::exception_ptr error;
  // Built on this thread so the server's TMessageLoop::Current is this thread's loop, the one
  // SendAudioToDevice posts to.
  try {
    auto server = std::make_unique<TStreamServer>(FContext);
    std::lock_guard<std::mutex> g(FServerLock);
    FStreamServer = std::move(server);
  } catch (...) {
    error = std::current_exception();
  }
  {
    // Set even on failure; otherwise the constructor and Loop() would wait forever.
    std::lock_guard<std::mutex> g(FReadyLock);
    FLoop = loop.Ref();
    FLoopObject = &loop;
    FStartError = error;
    FLoopReady = true;
  }
  FReady.notify_all();
  // A start error skips the loop. Run returns after WakeUp's Quit or a handler's exception, and is
  // entered again until Terminated.
  while (!error && !Terminated()) {
    try {
      loop.Run();
    } catch (...) {
      // A handler's exception ends that handler only; the thread keeps serving.
    }
  }
  std::unique_ptr<TStreamServer> server;
  {
    // Taken out under FServerLock so GetConnectionInfo and SendAudioToDevice either finish first
    // or see null; the server is then freed outside the lock.
    std::lock_guard<std::mutex> g(FServerLock);
    server = std::move(FStreamServer);
  }
  server.reset();
  {
    // Cleared so a later WakeUp does not call Quit on a loop that is being released.
    std::lock_guard<std::mutex> g(FReadyLock);
    FLoopObject = nullptr;
  }
  TMessageLoop::ReleaseCurrent();
}

void TMobileCameraServerStreamServer::WakeUp() {
  std::lock_guard<std::mutex> g(FReadyLock);
  if (FLoopObject != nullptr) FLoopObject->Quit();
}

TMessageLoopRef TMobileCameraServerStreamServer::Loop() {
  std::unique_lock<std::mutex> g(FReadyLock);
  FReady.wait(g, [this] { return FLoopReady; });
  return FLoop;
}

void TMobileCameraServerStreamServer::RunOnServer(const std::function<void(TStreamServer&)>& Proc) {
  // Send waits for the handler to run, which is why Proc may be captured by reference.
  // FStreamServer is read without FServerLock because only this thread writes it.
  Loop().Send([this, &Proc] {
    if (FStreamServer) Proc(*FStreamServer);
  });
}

void TMobileCameraServerStreamServer::SetActive(bool Value) {
  // exchange makes a repeated value a no-op and records the request before the server applies it.
  if (FActive.exchange(Value, std::memory_order_acq_rel) == Value) return;
  // The addresses are copied here on the caller's thread since strings are not atomic; the atomic
  // ports and limit are read on the server thread.
  RunOnServer([this, Value, v4 = BindAddressV4, v6 = BindAddressV6](TStreamServer& server) {
    server.MaxPreLoginConnectionsPerAddress = MaxPreLoginConnectionsPerAddress.load();
    server.Port = Port.load();
    server.SSLPort = SSLPort.load();
    server.BindAddressV4 = v4;
    server.BindAddressV6 = v6;
    server.SetActive(Value);
  });
}

bool TMobileCameraServerStreamServer::Listening() {
  bool result = false;
  // result stays false when no server exists; RunOnServer's wait keeps the reference capture
  // valid.
  RunOnServer([&result](TStreamServer& server) { result = server.Active(); });
  return result;
}

uint16_t TMobileCameraServerStreamServer::ListeningPort() {
  uint16_t result = 0;
  RunOnServer([&result](TStreamServer& server) { result = server.ListeningPort(); });
  return result;
}

uint16_t TMobileCameraServerStreamServer::SSLListeningPort() {
  uint16_t result = 0;
  RunOnServer([&result](TStreamServer& server) { result = server.SSLListeningPort(); });
  return result;
}

void TMobileCameraServerStreamServer::GetConnectionInfo(TMobileCameraServerDeviceConnectionInfoList& Connections) {
  // These two bypass the loop: the server's connection manager lock guards its list, and
  // FServerLock keeps the server from being freed mid-call.
  std::lock_guard<std::mutex> g(FServerLock);
  if (FStreamServer) FStreamServer->GetConnectionInfo(Connections);
}

void TMobileCameraServerStreamServer::SendAudioToDevice(const std::string& DeviceName, const TPCMAudioData& PCMData) {
  std::lock_guard<std::mutex> g(FServerLock);
  if (FStreamServer) FStreamServer->SendAudioToDevice(DeviceName, PCMData);
}

}  // namespace roamlens
