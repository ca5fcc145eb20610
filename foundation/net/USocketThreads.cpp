#include "USocketThreads.h"

#include "ULibrary.h"
#include "USSLContext.h"
#include "USocketPool.h"
#include "USocketTypes.h"
#include "UStartupSingleton.h"
#include "UTCPIPConfig.h"

namespace roamlens {

const char* const KMsgFinalPortNotHigher = "Final port must be higher than initial";

// ---- TCP socket thread --------------------------------------------------------------------------

// The work item behind a TTCPSocketThread. It is shared so that a release asked for from one of its
// own steps can outlive the facade until that step has ended; the socket's handlers hold only a weak
// share of it.
class TTCPSocketThreadItem final : public TWorkerThread, public std::enable_shared_from_this<TTCPSocketThreadItem> {
public:
  explicit TTCPSocketThreadItem(TTCPSocketThread* Owner)
      : TWorkerThread(SocketThreadScheduler()), FOwner(Owner), FScratch(TTCPSocketThread::ReceiveChunk) {}
  ~TTCPSocketThreadItem() override { Teardown(); }

  // The facade's destructor. No owner handler starts from here on, the socket is gone and no further
  // step runs when it returns; from one of the item's own steps, the pool thread running that step
  // lets the item go once the step has ended.
  static void Release(const std::shared_ptr<TTCPSocketThreadItem>& Item);

  // Generation names the socket whose handler queued the event; 0 for the owner's requests.
  void PostEvent(uint8_t Code, int32_t Value, uint32_t Generation = 0) {
    {
      std::lock_guard<std::mutex> g(FQueueLock);
      FQueue.push_back({Code, Value, Generation});
    }
    Work(0);
  }

  size_t PendingEvents() const {
    std::lock_guard<std::mutex> g(FQueueLock);
    return FQueue.size();
  }

  bool Buffered() const { return FBufferedMode.load() || FUseSSL.load(); }

  bool IsConnected() const {
    std::lock_guard<std::mutex> g(FSocketLock);
    return FSocket && FSocket->GetState() == TSocketState::wsConnected;
  }

  int32_t Receive(void* Buffer, int32_t Len, bool ForceDirectReceive) {
    // Buffered bytes stay readable after the socket is gone: a close right behind the last data
    // tears the socket down before the owner's handler reads.
    if (!Buffered() || ForceDirectReceive) {
      int32_t n = 0;
      RunOnSocket([&](TRawSocket& s) { n = s.Receive(Buffer, Len); });
      return n;
    }
    if (!Buffer || Len <= 0) return 0;
    std::lock_guard<TBuffer> b(FBuffer);
    const int32_t n = std::min(Len, FBuffer.Size());
    std::copy_n(FBuffer.Data(), n, static_cast<uint8_t*>(Buffer));
    FBuffer.DeleteBuffer(n);
    return n;
  }

  int32_t Receive(TBuffer& Buffer) {
    if (!Buffered()) {
      int32_t total = 0;
      RunOnSocket([&](TRawSocket& s) { total = Drain(s, &Buffer); });
      return total;
    }
    std::lock_guard<TBuffer> b(FBuffer);
    const int32_t n = FBuffer.Size();
    Buffer.AppendFromBuffer(FBuffer);
    FBuffer.ClearBuffer(false);
    return n;
  }

  // The socket only queues what it is given for its own thread: nothing here waits.
  int32_t Send(const void* Data, int32_t Len) {
    if (!Data || Len <= 0) return 0;
    std::lock_guard<std::mutex> g(FSocketLock);
    if (!FSocket || FSocket->GetState() != TSocketState::wsConnected) return 0;
    return FSocket->Send(Data, Len);
  }

  int32_t SendStr(std::string_view Text) {
    std::lock_guard<std::mutex> g(FSocketLock);
    if (!FSocket || FSocket->GetState() != TSocketState::wsConnected) return 0;
    return FSocket->SendStr(Text);
  }

  // Guards the socket pointer, its generation and the connection settings; never held while waiting
  // for another thread.
  mutable std::mutex FSocketLock;
  std::string FAddress;  // guarded by FSocketLock
  int32_t FPort = 0;     // guarded by FSocketLock
  std::atomic<bool> FBufferedMode{false};
  std::atomic<bool> FUseSSL{false};

protected:
  void Execute() override;

private:
  struct TEvent {
    uint8_t Code = SocketThreadEvent::None;
    int32_t Value = 0;
    uint32_t Generation = 0;
  };

  TTCPSocketThread* Owner() const { return FOwner.load(std::memory_order_acquire); }

  template <class F>
  void Fire(F&& Handler) {
    TTCPSocketThread* owner = Owner();
    if (!owner) return;
    try {
      Handler(*owner);
    } catch (...) {
      // The owner's failure must not stop the events behind it.
    }
  }

  void Dispatch(const TEvent& Event);
  void UpdateConnection();
  void DoDisconnect();
  bool CreateSocket();
  void DestroySocket();
  // Runs Operation on the socket's own thread and waits for it; nothing without a socket or once
  // the socket it found has been replaced meanwhile.
  void RunOnSocket(const std::function<void(TRawSocket&)>& Operation);
  // Socket thread: reads until nothing is left, into Target when given.
  int32_t Drain(TRawSocket& Socket, TBuffer* Target);
  // Once only: stops the steps (waiting for a running one unless called from it), frees the socket
  // (waiting for its thread, so no handler of it runs afterwards) and drops the queued events.
  void Teardown();

  std::atomic<TTCPSocketThread*> FOwner;
  std::atomic<bool> FTornDown{false};
  bool FConnectWanted = false;  // scheduler thread only
  TRawSocket* FSocket = nullptr;  // guarded by FSocketLock
  uint32_t FGeneration = 0;       // of FSocket; guarded by FSocketLock
  std::unique_ptr<TSslContext> FSslContext;  // guarded by FSocketLock
  TBuffer FBuffer;
  std::vector<uint8_t> FScratch;  // socket thread only
  mutable std::mutex FQueueLock;
  std::deque<TEvent> FQueue;
};

namespace {
thread_local const TTCPSocketThreadItem* tCurrentStep = nullptr;
}

void TTCPSocketThreadItem::Release(const std::shared_ptr<TTCPSocketThreadItem>& Item) {
  Item->FOwner.store(nullptr, std::memory_order_release);
  Item->Teardown();
  // A step cannot wait for itself to end: its pool thread holds the item until then.
  if (tCurrentStep == Item.get()) Item->ReleaseAfterStep(Item);
}

void TTCPSocketThreadItem::Teardown() {
  if (FTornDown.exchange(true, std::memory_order_acq_rel)) return;
  Terminate();
  DestroySocket();
  std::lock_guard<std::mutex> g(FQueueLock);
  FQueue.clear();
}

void TTCPSocketThreadItem::Execute() {
  const TTCPSocketThreadItem* outer = tCurrentStep;
  tCurrentStep = this;
  TEvent event;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    if (!FQueue.empty()) {
      event = FQueue.front();
      FQueue.pop_front();
    }
  }
  Dispatch(event);
  tCurrentStep = outer;
  // Once released (here or meanwhile) the item takes no further step.
  if (Terminated()) return;
  bool more = false;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    more = !FQueue.empty();
  }
  if (more) Work(0);
}

void TTCPSocketThreadItem::Dispatch(const TEvent& Event) {
  switch (Event.Code) {
    case SocketThreadEvent::Connect:
      FConnectWanted = true;
      UpdateConnection();
      break;
    case SocketThreadEvent::Connected:
      Fire([&](TTCPSocketThread& o) {
        if (o.OnConnect) o.OnConnect(&o, static_cast<uint16_t>(Event.Value));
      });
      break;
    case SocketThreadEvent::Disconnect: {
      // The disconnect that follows a socket's close concerns that socket only: once a reconnect has
      // replaced it, it would tear down the new connection.
      bool stale = false;
      if (Event.Generation != 0) {
        std::lock_guard<std::mutex> g(FSocketLock);
        stale = Event.Generation != FGeneration;
      }
      if (!stale) DoDisconnect();
      break;
    }
    case SocketThreadEvent::Closed:
      Fire([&](TTCPSocketThread& o) {
        if (o.OnDisconnect) o.OnDisconnect(&o, static_cast<uint16_t>(Event.Value));
      });
      break;
    case SocketThreadEvent::Reconnect:
      DoDisconnect();
      FConnectWanted = true;
      UpdateConnection();
      break;
    case SocketThreadEvent::Error:
      Fire([](TTCPSocketThread& o) {
        if (o.OnError) o.OnError(&o);
      });
      break;
    case SocketThreadEvent::DataAvailable:
      Fire([](TTCPSocketThread& o) {
        if (o.OnDataAvailable) o.OnDataAvailable(&o, 0);
      });
      break;
    default:
      break;
  }
}

void TTCPSocketThreadItem::UpdateConnection() {
  // A handler of this step may have released the item: no socket is made after its teardown.
  if (Terminated()) return;
  bool hasSocket = false;
  {
    std::lock_guard<std::mutex> g(FSocketLock);
    hasSocket = FSocket != nullptr;
  }
  if (FConnectWanted && !hasSocket) {
    if (!CreateSocket()) {
      // The owner hears of the failed attempt like of any failed connect; ConnectWanted stays set, so
      // a later Connect or Reconnect tries again.
      PostEvent(SocketThreadEvent::Connected, SocketError::NoBufferSpace);
      return;
    }
    TRawSocket* socket = nullptr;
    {
      std::lock_guard<std::mutex> g(FSocketLock);
      socket = FSocket;
      socket->Addr = FAddress;
      socket->Port = std::to_string(FPort);
    }
    socket->Worker->ConnectSocket(socket);
  } else if (!FConnectWanted && hasSocket) {
    DestroySocket();
  }
}

void TTCPSocketThreadItem::DoDisconnect() {
  FConnectWanted = false;
  if (IsConnected()) {
    Fire([](TTCPSocketThread& o) {
      if (o.OnDisconnect) o.OnDisconnect(&o, 0);
    });
  }
  UpdateConnection();
}

bool TTCPSocketThreadItem::CreateSocket() {
  DestroySocket();
  TThreadedSocketPool* pool = TCPSocketPool();
  TRawSocket* socket = pool ? pool->GetSocket() : nullptr;
  if (!socket) return false;
  uint32_t generation = 0;
  {
    std::lock_guard<std::mutex> g(FSocketLock);
    generation = ++FGeneration == 0 ? ++FGeneration : FGeneration;
  }
  // The socket has not been used yet, so its events cannot race with these assignments. Its handlers
  // reach the item through a weak share: the item frees the socket (waiting for its thread) before
  // it goes, so none of them ever finds a dying item.
  const std::weak_ptr<TTCPSocketThreadItem> weak = weak_from_this();
  socket->SetNoReceiveLoop(true);
  socket->OnSessionConnected = [weak](TRawSocket*, uint16_t e) {
    if (auto self = weak.lock()) self->PostEvent(SocketThreadEvent::Connected, e);
  };
  socket->OnSessionClosed = [weak, generation](TRawSocket*, uint16_t e) {
    if (auto self = weak.lock()) {
      self->PostEvent(SocketThreadEvent::Closed, e);
      self->PostEvent(SocketThreadEvent::Disconnect, 0, generation);
    }
  };
  socket->OnDataAvailable = [weak](TRawSocket* s, uint16_t e) {
    auto self = weak.lock();
    if (!self || e != 0) return;
    if (self->Buffered()) self->Drain(*s, &self->FBuffer);
    self->PostEvent(SocketThreadEvent::DataAvailable, 0);
  };
  socket->OnError = [weak](TRawSocket*) {
    if (auto self = weak.lock()) self->PostEvent(SocketThreadEvent::Error, 0);
  };
  socket->OnBgException = [](TRawSocket*, const std::exception&, bool& canClose) { canClose = false; };
  std::unique_ptr<TSslContext> context;
  if (FUseSSL.load()) {
    context = TSSLContextFactory::CreateSSLContext();
    socket->SetSslContext(context.get());
    socket->SetSslEnable(true);
  }
  std::lock_guard<std::mutex> g(FSocketLock);
  // What the previous connection left is dropped only now: the close that ends a connection tears its
  // socket down at once, while the owner may still be about to read the last bytes it sent.
  {
    std::lock_guard<TBuffer> b(FBuffer);
    FBuffer.ClearBuffer(false);
  }
  FSocket = socket;
  FSslContext = std::move(context);
  return true;
}

void TTCPSocketThreadItem::DestroySocket() {
  TRawSocket* socket = nullptr;
  std::unique_ptr<TSslContext> context;
  {
    std::lock_guard<std::mutex> g(FSocketLock);
    if (!FSocket) return;
    socket = FSocket;
    FSocket = nullptr;
    context = std::move(FSslContext);
  }
  // Waits for the worker: none of the socket's handlers runs after this. The TLS context goes after
  // the socket that uses it.
  socket->Worker->DestroySocket(socket);
  context.reset();
}

void TTCPSocketThreadItem::RunOnSocket(const std::function<void(TRawSocket&)>& Operation) {
  TRawSocket* socket = nullptr;
  {
    std::lock_guard<std::mutex> g(FSocketLock);
    if (!FSocket) return;
    socket = FSocket;
  }
  // A socket is read only on its own thread. Its destruction is queued there behind this operation,
  // so the socket found still current cannot go while the operation runs.
  socket->Worker->Run(
      socket,
      [&](TRawSocket& s) {
        {
          std::lock_guard<std::mutex> g(FSocketLock);
          if (FSocket != &s) return;
        }
        Operation(s);
      },
      true);
}

int32_t TTCPSocketThreadItem::Drain(TRawSocket& Socket, TBuffer* Target) {
  if (FScratch.empty()) FScratch.resize(TTCPSocketThread::ReceiveChunk);
  int32_t total = 0;
  for (;;) {
    const int32_t n = Socket.Receive(FScratch.data(), static_cast<int32_t>(FScratch.size()));
    if (n <= 0) break;
    if (Target) Target->AppendBuffer(FScratch.data(), n);
    total += n;
  }
  return total;
}

TTCPSocketThread::TTCPSocketThread() : FItem(std::make_shared<TTCPSocketThreadItem>(this)) {}

// The facade keeps its share until it is gone: a handler running meanwhile on another thread may
// still call it.
TTCPSocketThread::~TTCPSocketThread() { TTCPSocketThreadItem::Release(FItem); }

std::string TTCPSocketThread::Address() const {
  std::lock_guard<std::mutex> g(FItem->FSocketLock);
  return FItem->FAddress;
}

void TTCPSocketThread::SetAddress(std::string Value) {
  std::lock_guard<std::mutex> g(FItem->FSocketLock);
  FItem->FAddress = std::move(Value);
}

int32_t TTCPSocketThread::Port() const {
  std::lock_guard<std::mutex> g(FItem->FSocketLock);
  return FItem->FPort;
}

void TTCPSocketThread::SetPort(int32_t Value) {
  std::lock_guard<std::mutex> g(FItem->FSocketLock);
  FItem->FPort = Value;
}

bool TTCPSocketThread::BufferedMode() const { return FItem->FBufferedMode.load(); }
void TTCPSocketThread::SetBufferedMode(bool Value) { FItem->FBufferedMode.store(Value); }
bool TTCPSocketThread::UseSSL() const { return FItem->FUseSSL.load(); }
void TTCPSocketThread::SetUseSSL(bool Value) { FItem->FUseSSL.store(Value); }

void TTCPSocketThread::Connect() { FItem->PostEvent(SocketThreadEvent::Connect, 0); }
void TTCPSocketThread::Disconnect() { FItem->PostEvent(SocketThreadEvent::Disconnect, 0); }
void TTCPSocketThread::Reconnect() { FItem->PostEvent(SocketThreadEvent::Reconnect, 0); }
bool TTCPSocketThread::IsConnected() const { return FItem->IsConnected(); }

int32_t TTCPSocketThread::Receive(void* Buffer, int32_t Len, bool ForceDirectReceive) {
  return FItem->Receive(Buffer, Len, ForceDirectReceive);
}

int32_t TTCPSocketThread::Receive(TBuffer& Buffer) { return FItem->Receive(Buffer); }
int32_t TTCPSocketThread::Send(const void* Data, int32_t Len) { return FItem->Send(Data, Len); }
int32_t TTCPSocketThread::SendStr(std::string_view Text) { return FItem->SendStr(Text); }
size_t TTCPSocketThread::PendingEvents() const { return FItem->PendingEvents(); }

// ---- UDP socket thread --------------------------------------------------------------------------

TUDPSocketThread::TUDPSocketThread() : TWorkerThread(SocketThreadScheduler()) {}

TUDPSocketThread::~TUDPSocketThread() {
  Terminate();
  if (Socket) Socket->Worker->DestroySocket(Socket);
}

void TUDPSocketThread::Execute() {
  if (!Socket || !Socket->Worker) return;
  // Datagrams are read on the socket's own thread and handed over here.
  std::vector<TBytes> datagrams;
  Socket->Worker->Run(
      Socket,
      [&datagrams](TRawSocket& s) {
        std::vector<uint8_t> area(ReceiveChunk);
        for (;;) {
          TSocketAddress from;
          const int32_t n = s.ReceiveFrom(area.data(), ReceiveChunk, from);
          if (n <= 0) break;
          datagrams.emplace_back(area.begin(), area.begin() + n);
        }
      },
      true);
  for (const TBytes& d : datagrams) {
    if (OnDataReceived) OnDataReceived(this, d.data(), static_cast<int32_t>(d.size()));
  }
}

// ---- Port pools ---------------------------------------------------------------------------------

TPortList::TPortList(int32_t AInitial, int32_t AFinal) : FInitial(AInitial) {
  if (AInitial >= AFinal) throw EPortList(KMsgFinalPortNotHigher);
  FInUse.assign(static_cast<size_t>(static_cast<int64_t>(AFinal) - AInitial + 1), false);
}

int32_t TPortList::FreeCount() const {
  int32_t n = 0;
  for (bool used : FInUse) n += used ? 0 : 1;
  return n;
}

bool TPortList::InUse(int32_t Port) const {
  const int64_t index = static_cast<int64_t>(Port) - FInitial;
  return index >= 0 && index < static_cast<int64_t>(FInUse.size()) && FInUse[static_cast<size_t>(index)];
}

TPortPool::TPortPool(int32_t InitialPort, int32_t FinalPort)
    : FInitialPort(InitialPort), FFinalPort(FinalPort), FNextPort(InitialPort), FPorts(InitialPort, FinalPort) {}

int32_t TPortPool::NextPort() const {
  std::lock_guard<std::mutex> g(FLock);
  return FNextPort;
}

int32_t TPortPool::FreeCount() const {
  std::lock_guard<std::mutex> g(FLock);
  return FPorts.FreeCount();
}

TUDPPortPool::TUDPPortPool() : TPortPool(TCPIPConfig().UDPPortRangeInitial, TCPIPConfig().UDPPortRangeFinal) {}
TTCPPortPool::TTCPPortPool() : TPortPool(TCPIPConfig().TCPPortRangeInitial, TCPIPConfig().TCPPortRangeFinal) {}

namespace {
TStartupSingleton<TUDPPortPool> GUDPPortPool;
TStartupSingleton<TTCPPortPool> GTCPPortPool;
}  // namespace

TUDPPortPool* UDPPortPool() { return GUDPPortPool.Get(); }
TTCPPortPool* TCPPortPool() { return GTCPPortPool.Get(); }

void InitializePortPools() {
  // A second start-up replaces (and frees) what the first one made.
  GUDPPortPool.Replace(std::make_unique<TUDPPortPool>());
  GTCPPortPool.Replace(std::make_unique<TTCPPortPool>());
}

void FinalizePortPools() {
  GUDPPortPool.Free();
  GTCPPortPool.Free();
}

void RegisterPortPoolsStartup() {
  AddLibraryInitialization(InitializePortPools);
  AddLibraryFinalization(FinalizePortPools);
}

}  // namespace roamlens
