/*
 * Implements the socket objects on top of the stream and datagram cores. TRawSocket::TImpl owns
 * one core, either TCP or UDP chosen by Proto, receives its events as sink and forwards them to
 * the raw socket's handlers. Host names are resolved on separate lookup threads that post the
 * answer back to the socket's message loop. TBaseSocket is the facade: it gets a raw socket from a
 * pool or makes a private one, copies its settings in, rewires the handlers to itself and runs
 * operations on the pool worker. The last part emulates hidden message windows, with numbered
 * handles whose messages run on the owning thread's loop.
 */
#include "UWSocket.h"

#include <unordered_map>

#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <mutex>
#include <thread>
#include <vector>

#include "USocketCore.h"
#include "USocketPool.h"
#include "UTCPIPConfig.h"
#include "UText.h"
#include "UThreads.h"

namespace roamlens {

// Named, not anonymous: TRawSocket::TImpl holds a lookup of it, and a class of external linkage that holds
// a member of an internal-linkage type is warned of when sources are built in one batch.
namespace wsocket_internal {

const char* const LookupThreadName = "DNS Lookup";

// Examples: "" or blanks give port 0 and success, " 8080 " gives 8080, while "80a", "-1" and
// "70000" fail and leave Port untouched.
bool ParsePort(const std::string& Text, uint16_t& Port) {
  const std::string_view s = Trim(Text);
  if (s.empty()) {
    Port = 0;
    return true;
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value > 65535) return false;
  Port = static_cast<uint16_t>(value);
  return true;
}

// Unlike IsIPAddress, accepts a bracket pair of any length, so "[]" becomes an empty string.
std::string StripBrackets(std::string_view Text) {
  std::string_view s = Trim(Text);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// The first address the system resolver gives for Host (any family), as text.
bool ResolveFirst(const std::string& Host, std::string& Address) {
  // Only the first entry of the resolver's list is used, and getnameinfo with NI_NUMERICHOST
  // writes it back as text, for example an IPv4 dotted address or an IPv6 address.
  if (Host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* result = nullptr;
  if (::getaddrinfo(Host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
  char text[NI_MAXHOST] = {};
  const bool ok = ::getnameinfo(result->ai_addr, result->ai_addrlen, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) == 0;
  ::freeaddrinfo(result);
  if (ok) Address = text;
  return ok;
}

// A host lookup in flight. Only the owner thread touches Done; the lookup thread only posts.
struct TDnsLookup {
  // Cleared by CancelLookup, so a result posted afterwards finds no callback.
  std::function<void(bool Success, const std::string& Address)> Done;
};

// The lookup threads of the process. A lookup nobody waits for any more still runs to its end; the
// threads are joined as later lookups start and when the process ends, so none outlives the program.
class TLookupThreads {
public:
  // Joins every thread still listed, so destruction waits for lookups still resolving.
  ~TLookupThreads() {
    std::lock_guard<std::mutex> g(FLock);
    for (auto& t : FThreads) t.Thread.join();
  }

  // Finished threads are reaped first, which keeps the list from growing with every lookup.
  void Start(std::function<void()> Body) {
    std::lock_guard<std::mutex> g(FLock);
    for (auto it = FThreads.begin(); it != FThreads.end();) {
      // The acquire load pairs with the release store after body() returns, so a thread seen as
      // done has finished its work and join returns at once.
      if (it->Done->load(std::memory_order_acquire)) {
        it->Thread.join();
        it = FThreads.erase(it);
      } else {
        ++it;
      }
    }
    // Shared between the list entry and the thread's closure, so the flag outlives whichever of
    // the two ends first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(Body), done] {
      body();
      done->store(true, std::memory_order_release);
    });
    FThreads.push_back({std::move(thread), std::move(done)});
  }

private:
  struct TEntry {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::mutex FLock;
  std::vector<TEntry> FThreads;
};

TLookupThreads& LookupThreads() {
  static TLookupThreads threads;
  return threads;
}

}  // namespace wsocket_internal

using namespace wsocket_internal;

// ---- Raw socket ---------------------------------------------------------------------------------

struct TRawSocket::TImpl final : TSocketEventForwarder<TRawSocket> {
  // The owner is kept as Self by the forwarder; the loop reference must outlive this object.
  TImpl(TRawSocket& Owner, TMessageLoop& Loop) : TSocketEventForwarder(Owner), LoopObject(Loop) {}
  // Releasing cancels a pending lookup, so a result posted later cannot call into a destroyed
  // object.
  ~TImpl() { Release(); }

  TMessageLoop& LoopObject;
  // At most one of Stream and Datagram is set at a time, since Connect and Listen release both
  // before creating one.
  std::shared_ptr<TStreamCore> Stream;
  std::shared_ptr<TDatagramCore> Datagram;
  // Non-null only while a host lookup is pending; GetState reports wsConnecting during that time.
  std::shared_ptr<TDnsLookup> Lookup;
  // Not owned; the facade keeps the context it hands over here.
  TSslContext* SslContext = nullptr;
  bool SslEnable = false;
  bool NoReceiveLoop = false;
  std::string ServerName;
  // Remembered even when no core exists, so the requested sizes can be read back through the const
  // getters.
  std::atomic<int32_t> RequestedReceive{0};
  std::atomic<int32_t> RequestedSend{0};
  // Errors found before any core exists, such as a bad port; LastError prefers the core's own
  // error when it is not zero.
  std::atomic<uint16_t> Error{0};

  // The stream core wins when both are set; null when neither exists.
  TSocketCoreBase* Core() const {
    if (Stream) return Stream.get();
    return Datagram.get();
  }

  // Detach is called before each reference is dropped, since a core can outlive this object, for
  // example in the closure that CloseDelayed posts.
  void Release() {
    CancelLookup();
    if (Stream) {
      Stream->Detach();
      Stream.reset();
    }
    if (Datagram) {
      Datagram->Detach();
      Datagram.reset();
    }
  }

  void CancelLookup() {
    // The TDnsLookup itself lives on in the lookup thread's closure; clearing Done is what
    // silences it.
    if (Lookup) Lookup->Done = nullptr;
    Lookup.reset();
  }

  // Any other protocol text, including an empty one, means TCP.
  bool IsUdp() const { return SameTextNoLocale(Trim(Self.Proto), "udp"); }

  TDatagramCore::TOptions DatagramOptions(uint16_t port, uint16_t localPort) const {
    TDatagramCore::TOptions o;
    o.Addr = Self.Addr;
    o.Port = port;
    o.LocalAddr = Self.LocalAddr;
    o.LocalPort = localPort;
    o.MultiCast = Self.MultiCast;
    o.MultiCastAddrStr = Self.MultiCastAddrStr;
    o.MultiCastIpTTL = Self.MultiCastIpTTL;
    o.ReuseAddr = Self.ReuseAddr;
    return o;
  }

  // The code is stored first, so the handler can already read it through LastError. An exception
  // from the handler is swallowed.
  void ReportError(uint16_t code) {
    Error = code;
    if (Self.OnError) {
      try {
        Self.OnError(&Self);
      } catch (...) {
        // A failing error handler has nobody left to tell.
      }
    }
  }

  void Connect() {
    // Starting from nothing lets Connect be called again on the same object.
    Release();
    uint16_t port = 0, localPort = 0;
    // A bad port creates no core, so the socket still reports wsClosed after the error.
    if (!ParsePort(Self.Port, port) || !ParsePort(Self.LocalPort, localPort)) {
      ReportError(SocketError::InvalidArgument);
      return;
    }
    if (IsUdp()) {
      Datagram = std::make_shared<TDatagramCore>(LoopObject);
      Datagram->SetSink(this);
      Datagram->NoReceiveLoop = NoReceiveLoop;
      Datagram->Connect(DatagramOptions(port, localPort));
      return;
    }
    Stream = std::make_shared<TStreamCore>(LoopObject);
    Stream->SetSink(this);
    Stream->NoReceiveLoop = NoReceiveLoop;
    // Cleared so SslServerName never reports the name of a previous connection.
    ServerName.clear();
    // TLS needs both the flag and a context; the flag alone leaves the connection plain.
    if (SslEnable && SslContext) {
      ServerName = ChooseSslServerName(Self.Addr);
      Stream->EnableTls(*SslContext, ServerName);
    }
    asio::ip::address literal;
    // With ResolveHost off the text goes to ConnectTo unresolved, where anything that does not
    // parse as an address fails with HostNotFound.
    if (!Self.ResolveHost || ParseAddress(Self.Addr, literal)) {
      // An address literal needs no resolver: the connect starts at once.
      ConnectTo(StripBrackets(Self.Addr), port, localPort);
      return;
    }
    StartLookup(StripBrackets(Self.Addr), port, localPort);
  }

  void StartLookup(const std::string& host, uint16_t port, uint16_t localPort) {
    CancelLookup();
    auto lookup = std::make_shared<TDnsLookup>();
    // Runs on the owner's loop. Capturing this is bounded by CancelLookup, which clears Done
    // before the object can go.
    lookup->Done = [this, port, localPort](bool success, const std::string& address) {
      // Reset first, so GetState stops reporting the lookup and shows the core's own state.
      Lookup.reset();
      if (!success) {
        if (Stream) Stream->FailConnect(SocketError::HostNotFound);
        return;
      }
      ConnectTo(address, port, localPort);
    };
    Lookup = lookup;
    // A reference to the loop is taken here because the lookup thread must not use LoopObject
    // directly.
    const TMessageLoopRef loop = LoopObject.Ref();
    LookupThreads().Start([lookup, host, loop] {
      SetCurrentThreadName(LookupThreadName);
      std::string address;
      const bool success = ResolveFirst(host, address);
      // The result is posted back, so the callback and the core are only touched on the owner's
      // loop.
      loop.Post([lookup, success, address] {
        // Done is read into a local, so a CancelLookup racing with this dispatch leaves either the
        // whole callback or none.
        if (auto done = lookup->Done) done(success, address);
      });
    });
  }

  void ConnectTo(const std::string& address, uint16_t port, uint16_t localPort) {
    // A Release in between leaves no stream, and a late result is then ignored.
    if (!Stream) return;
    asio::ip::address remote;
    if (!ParseAddress(address, remote)) {
      Stream->FailConnect(SocketError::HostNotFound);
      return;
    }
    asio::ip::address local;
    asio::ip::tcp::endpoint localEndpoint;
    const bool bindLocal = ParseAddress(Self.LocalAddr, local) && local.is_v4() == remote.is_v4() &&
                           (!local.is_unspecified() || localPort != 0);
    if (bindLocal) localEndpoint = asio::ip::tcp::endpoint(local, localPort);
    // The third argument switches on TCP_NODELAY unless the config's DisableNoDelay is set.
    Stream->Connect(asio::ip::tcp::endpoint(remote, port), bindLocal ? &localEndpoint : nullptr,
                    !TCPIPConfig().DisableNoDelay);
  }

  void Listen() {
    Release();
    uint16_t port = 0, localPort = 0;
    if (!ParsePort(Self.Port, port) || !ParsePort(Self.LocalPort, localPort)) {
      ReportError(SocketError::InvalidArgument);
      return;
    }
    // Only UDP can listen here; TCP gets OperationNotSupported.
    if (!IsUdp()) {
      ReportError(SocketError::OperationNotSupported);
      return;
    }
    Datagram = std::make_shared<TDatagramCore>(LoopObject);
    Datagram->SetSink(this);
    Datagram->NoReceiveLoop = NoReceiveLoop;
    Datagram->Listen(DatagramOptions(port, localPort));
  }

  // Sink: the core's events become the raw socket's events.
  void CoreStateChanged(TSocketState Old, TSocketState New) override {
    if (Self.OnChangeState) Self.OnChangeState(&Self, Old, New);
  }
  void CoreSessionConnected(uint16_t Err) override {
    if (Self.OnSessionConnected) Self.OnSessionConnected(&Self, Err);
  }
  void CoreSessionClosed(uint16_t Err) override {
    if (Self.OnSessionClosed) Self.OnSessionClosed(&Self, Err);
  }
};

TRawSocket::TRawSocket(TMessageLoop& Loop) : FImpl(std::make_unique<TImpl>(*this, Loop)) {}

// Handlers are dropped before the implementation goes, so events raised while the cores are
// detached reach none.
TRawSocket::~TRawSocket() {
  DetachEvents();
  FImpl.reset();
}

void TRawSocket::DetachEvents() {
  OnSessionConnected = nullptr;
  OnSessionClosed = nullptr;
  OnChangeState = nullptr;
  OnDataAvailable = nullptr;
  OnSendData = nullptr;
  OnDataSent = nullptr;
  OnError = nullptr;
  OnBgException = nullptr;
}

void TRawSocket::Connect() { FImpl->Connect(); }
void TRawSocket::Listen() { FImpl->Listen(); }

// A pending lookup is cancelled; during it the stream core already exists and is closed too.
void TRawSocket::Close() {
  FImpl->CancelLookup();
  if (auto* core = FImpl->Core()) core->Close(SocketError::None);
}

// A datagram core has no delayed close of its own, so Close is posted to its loop. The closure
// holds a reference, which keeps the core alive until Close has run.
void TRawSocket::CloseDelayed() {
  if (FImpl->Stream) {
    FImpl->Stream->CloseDelayed();
    return;
  }
  if (auto datagram = FImpl->Datagram) {
    datagram->Loop().Post([datagram] { datagram->Close(SocketError::None); });
  }
}

// Precedence: pending lookup, then core state, then wsClosed when there is no core.
TSocketState TRawSocket::GetState() const {
  if (FImpl->Lookup) return TSocketState::wsConnecting;
  if (auto* core = FImpl->Core()) return core->State();
  return TSocketState::wsClosed;
}

bool TRawSocket::LookupPending() const { return FImpl->Lookup != nullptr; }

// Returns 0 with no core; the facade instead returns -1 when it has no raw socket.
int32_t TRawSocket::Send(const void* Data, int32_t Len) {
  if (FImpl->Stream) return FImpl->Stream->Send(Data, Len);
  if (FImpl->Datagram) return FImpl->Datagram->Send(Data, Len);
  return 0;
}

int32_t TRawSocket::SendStr(std::string_view Text) { return Send(Text.data(), static_cast<int32_t>(Text.size())); }

int32_t TRawSocket::Receive(void* Buffer, int32_t Len) {
  if (FImpl->Stream) return FImpl->Stream->Receive(Buffer, Len);
  if (FImpl->Datagram) return FImpl->Datagram->ReceiveFrom(Buffer, Len, nullptr);
  return 0;
}

// On TCP this falls back to Receive and leaves From unchanged; From is filled only when the count
// is not negative.
int32_t TRawSocket::ReceiveFrom(void* Buffer, int32_t Len, TSocketAddress& From) {
  if (!FImpl->Datagram) return Receive(Buffer, Len);
  asio::ip::udp::endpoint from;
  const int32_t n = FImpl->Datagram->ReceiveFrom(Buffer, Len, &from);
  if (n >= 0) {
    From.Address = from.address().to_string();
    From.Port = from.port();
  }
  return n;
}

// Returns -1 without a datagram core or when Dest.Address is not an address literal; host names
// are not resolved here.
int32_t TRawSocket::SendTo(const TSocketAddress& Dest, const void* Data, int32_t Len) {
  if (!FImpl->Datagram) return -1;
  asio::ip::address address;
  if (!ParseAddress(Dest.Address, address)) return -1;
  return FImpl->Datagram->SendTo(asio::ip::udp::endpoint(address, Dest.Port), Data, Len);
}

bool TRawSocket::IsSendBufferEmpty() const { return FImpl->Stream ? FImpl->Stream->IsSendBufferEmpty() : true; }

uint16_t TRawSocket::LastError() const {
  if (auto* core = FImpl->Core()) {
    if (core->LastError() != 0) return core->LastError();
  }
  return FImpl->Error;
}

void TRawSocket::SetSslEnable(bool Value) { FImpl->SslEnable = Value; }
bool TRawSocket::SslEnable() const { return FImpl->SslEnable; }
void TRawSocket::SetSslContext(TSslContext* Context) { FImpl->SslContext = Context; }
std::string TRawSocket::SslServerName() const { return FImpl->ServerName; }

// Stored for cores created later and applied to the current one.
void TRawSocket::SetNoReceiveLoop(bool Value) {
  FImpl->NoReceiveLoop = Value;
  if (auto* core = FImpl->Core()) core->NoReceiveLoop = Value;
}

bool TRawSocket::NoReceiveLoop() const { return FImpl->NoReceiveLoop; }

// With no core yet, the size is only remembered and the call returns false.
bool TRawSocket::SetReceiveBufferSize(int32_t Size) {
  FImpl->RequestedReceive = Size;
  if (FImpl->Stream) return FImpl->Stream->SetReceiveBufferSize(Size);
  if (FImpl->Datagram) return FImpl->Datagram->SetReceiveBufferSize(Size);
  return false;
}

bool TRawSocket::SetSendBufferSize(int32_t Size) {
  FImpl->RequestedSend = Size;
  if (FImpl->Stream) return FImpl->Stream->SetSendBufferSize(Size);
  if (FImpl->Datagram) return FImpl->Datagram->SetSendBufferSize(Size);
  return false;
}

int32_t TRawSocket::RequestedReceiveBufferSize() const { return FImpl->RequestedReceive; }
int32_t TRawSocket::RequestedSendBufferSize() const { return FImpl->RequestedSend; }

// Has no effect on UDP or when no stream exists.
void TRawSocket::SetTcpNoDelay(bool Value) {
  if (FImpl->Stream) FImpl->Stream->SetNoDelay(Value);
}

std::string TRawSocket::GetPeerAddr() const { return FImpl->Stream ? FImpl->Stream->PeerAddr() : std::string(); }
std::string TRawSocket::GetPeerPort() const { return FImpl->Stream ? FImpl->Stream->PeerPort() : std::string(); }

uint16_t TRawSocket::LocalPortNumber() const {
  if (FImpl->Stream) return FImpl->Stream->LocalPortNumber();
  if (FImpl->Datagram) return FImpl->Datagram->LocalPortNumber();
  return 0;
}

TMessageLoopRef TRawSocket::Loop() const { return FImpl->LoopObject.Ref(); }

// ---- Facade -------------------------------------------------------------------------------------

TBaseSocket::TBaseSocket(TThreadedSocketPool* SocketPool) : FSocketPool(SocketPool) {}

TBaseSocket::~TBaseSocket() {
  ReleaseRawSocket();
  FSslContext.reset();
}

// Without a pool worker the operation runs at once on the calling thread. Otherwise the worker
// runs it, and Wait decides whether the caller waits.
void TBaseSocket::RunOnSocketThread(std::function<void(TRawSocket&)> Operation, bool Wait) {
  if (!FSocket) return;
  if (!FSocket->Worker) {
    Operation(*FSocket);
    return;
  }
  TRawSocket* socket = FSocket;
  TThreadedSocketPoolWorker* worker = socket->Worker;
  worker->Run(socket, std::move(Operation), Wait);
}

// Any earlier raw socket is released first. A pool that has no socket to give makes this return
// false.
bool TBaseSocket::CreateRawSocket() {
  ReleaseRawSocket();
  if (FSocketPool) {
    FSocket = FSocketPool->GetSocket();
    if (!FSocket) return false;
  } else {
    // A private socket runs on the loop of the thread that creates it.
    FPrivateSocket = std::make_unique<TRawSocket>(TMessageLoop::Current());
    FSocket = FPrivateSocket.get();
  }
  TRawSocket& raw = *FSocket;
  // Copies the facade's settings part into the raw socket, which TImpl then reads through Self:
  // address, ports, protocol and the like.
  static_cast<TSocketSettings&>(raw) = *this;
  // Each handler replaces the raw socket pointer with this facade before calling the facade's own
  // handler.
  raw.OnSessionConnected = [this](TRawSocket*, uint16_t e) {
    if (OnSessionConnected) OnSessionConnected(this, e);
  };
  raw.OnSessionClosed = [this](TRawSocket*, uint16_t e) {
    if (OnSessionClosed) OnSessionClosed(this, e);
  };
  // Without a reader, data is drained in 4096-byte pieces until Receive returns 0 or less.
  raw.OnDataAvailable = [this](TRawSocket*, uint16_t e) {
    if (OnDataAvailable) {
      OnDataAvailable(this, e);
    } else {
      // Nobody reads: what arrived is taken and dropped.
      uint8_t scratch[4096];
      while (FSocket && FSocket->Receive(scratch, sizeof(scratch)) > 0) {
      }
    }
  };
  raw.OnDataSent = [this](TRawSocket*, uint16_t e) {
    if (OnDataSent) OnDataSent(this, e);
  };
  raw.OnChangeState = [this](TRawSocket*, TSocketState o, TSocketState n) { ChangeState(o, n); };
  raw.OnError = [this](TRawSocket*) {
    if (OnError) OnError(this);
  };
  // A background exception closes the socket only when the facade's handler says so.
  raw.OnBgException = [this](TRawSocket*, const std::exception& e, bool& canClose) {
    // Starts false, so with no facade handler the socket stays open.
    canClose = false;
    if (OnBgException) OnBgException(this, e, canClose);
  };
  // Reapplies the stored options to the new socket; SetSslEnable also hands over a TLS context
  // when TLS is on.
  SetNoReceiveLoop(FNoReceiveLoop);
  SetSslEnable(FSslEnable);
  return true;
}

void TBaseSocket::ReleaseRawSocket() {
  if (FSocket) {
    if (FSocket->Worker) {
      TRawSocket* socket = FSocket;
      // The handlers run on the worker and use this facade: they are dropped there, after one that is
      // running has returned, before the facade lets go of the socket.
      RunOnSocketThread([](TRawSocket& s) { s.DetachEvents(); }, true);
      FSocket = nullptr;
      // FSocket is cleared before DestroySocket, so the facade no longer points at a socket the
      // worker may free.
      socket->Worker->DestroySocket(socket);
    } else {
      FPrivateSocket->DetachEvents();
      FSocket = nullptr;
      FPrivateSocket.reset();
    }
  }
  // Every connection gets a fresh TLS context.
  FSslContext.reset();
}

// Returns once the connect is started; whether it succeeds arrives later through
// OnSessionConnected.
bool TBaseSocket::Connect() {
  FClosing = false;
  if (!CreateRawSocket()) return false;
  RunOnSocketThread([](TRawSocket& s) { s.Connect(); }, false);
  return true;
}

void TBaseSocket::Close() {
  if (!FSocket) return;
  // Set before the close is queued, so handlers running during the close can see it.
  FClosing = true;
  RunOnSocketThread([](TRawSocket& s) { s.Close(); }, false);
}

int32_t TBaseSocket::Receive(void* Buffer, int32_t Len) { return FSocket ? FSocket->Receive(Buffer, Len) : 0; }
int32_t TBaseSocket::Send(const void* Data, int32_t Len) { return FSocket ? FSocket->Send(Data, Len) : -1; }
int32_t TBaseSocket::SendStr(std::string_view Text) { return FSocket ? FSocket->SendStr(Text) : -1; }
uint16_t TBaseSocket::LastError() const { return FSocket ? FSocket->LastError() : 0; }
bool TBaseSocket::IsSendBufferEmpty() const { return FSocket ? FSocket->IsSendBufferEmpty() : true; }
TSocketState TBaseSocket::GetState() const { return FSocket ? FSocket->GetState() : TSocketState::wsClosed; }

// The context is made lazily on enabling and kept when TLS is switched off, until the next
// ReleaseRawSocket.
void TBaseSocket::SetSslEnable(bool Value) {
  FSslEnable = Value;
  if (Value && !FSslContext) FSslContext = TSSLContextFactory::CreateSSLContext();
  if (FSocket) {
    FSocket->SetSslEnable(Value);
    if (Value) FSocket->SetSslContext(FSslContext.get());
  }
}

void TBaseSocket::SetNoReceiveLoop(bool Value) {
  FNoReceiveLoop = Value;
  if (FSocket) FSocket->SetNoReceiveLoop(Value);
}

void TBaseSocket::SetReceiveBufferSize(int32_t Size) {
  if (FSocket) FSocket->SetReceiveBufferSize(Size);
}

void TBaseSocket::SetSendBufferSize(int32_t Size) {
  if (FSocket) FSocket->SetSendBufferSize(Size);
}

void TBaseSocket::ChangeState(TSocketState OldState, TSocketState NewState) {
  if (OnChangeState) OnChangeState(this, OldState, NewState);
}

// The socket is let go before this part of the facade goes, so no handler meets it half destroyed.
TTCPSocket::~TTCPSocket() { ReleaseRawSocket(); }

int32_t TTCPSocket::Receive(TBuffer* Buffer) {
  if (!Socket()) return 0;
  // The scratch buffer is allocated once and reused by later calls.
  if (!FScratch) FScratch = std::make_unique<uint8_t[]>(ReceiveChunk);
  int32_t total = 0;
  // Reads ReceiveChunk bytes at a time until Receive returns 0 or less; a null Buffer discards the
  // data but still counts it.
  for (;;) {
    const int32_t n = Socket()->Receive(FScratch.get(), ReceiveChunk);
    if (n <= 0) break;
    if (Buffer) Buffer->AppendBuffer(FScratch.get(), n);
    total += n;
  }
  return total;
}

TUDPSocket::TUDPSocket(TThreadedSocketPool* SocketPool) : TBaseSocket(SocketPool) { Proto = "udp"; }

// As for TTCPSocket: its ChangeState override is still in place while the handlers are dropped.
TUDPSocket::~TUDPSocket() { ReleaseRawSocket(); }

bool TUDPSocket::Listen() {
  if (!CreateRawSocket()) return false;
  RunOnSocketThread([](TRawSocket& s) { s.Listen(); }, false);
  return true;
}

int32_t TUDPSocket::ReceiveFrom(void* Buffer, int32_t Len, TSocketAddress& From) {
  return Socket() ? Socket()->ReceiveFrom(Buffer, Len, From) : 0;
}

void TUDPSocket::ChangeState(TSocketState OldState, TSocketState NewState) {
  // Buffer sizes are applied at this point because a set call made before the raw socket has a
  // core returns false.
  if (NewState == TSocketState::wsConnected || NewState == TSocketState::wsListening) {
    SetReceiveBufferSize(ReceiveBufferSize);
    SetSendBufferSize(SendBufferSize);
  }
  TBaseSocket::ChangeState(OldState, NewState);
}

// ---- Hidden message windows --------------------------------------------------------------------

namespace {

// One window: its procedure and owner loop. The procedure is dropped on release, so a message that
// was already queued finds nothing to run.
struct TThreadWindow {
  std::thread::id Owner;
  TMessageLoopRef Loop;
  std::mutex Lock;
  TWndMethod Method;

  // The procedure is copied under the lock and called outside it, so it may deallocate its own
  // window, which takes the same non-recursive lock.
  void Dispatch(TMessage& message) {
    TWndMethod method;
    {
      std::lock_guard<std::mutex> g(Lock);
      method = Method;
    }
    if (method) method(message);
  }
};

// Handles are numbers, never reused, so that a stale handle finds no window instead of another's.
struct TWindowTable {
  std::mutex Lock;
  // Starts at 1, so 0 stays free to mean no window, as ThreadSafeAllocateHWnd returns for an empty
  // procedure.
  HWND Next = 1;
  std::unordered_map<HWND, std::shared_ptr<TThreadWindow>> Windows;
};

TWindowTable& Windows() {
  static TWindowTable table;
  return table;
}

// The shared pointer keeps the window alive while a message is posted or sent, even if it is
// released meanwhile.
std::shared_ptr<TThreadWindow> FindWindow(HWND Window) {
  TWindowTable& table = Windows();
  std::lock_guard<std::mutex> g(table.Lock);
  const auto it = table.Windows.find(Window);
  return it == table.Windows.end() ? nullptr : it->second;
}

}  // namespace

HWND ThreadSafeAllocateHWnd(TWndMethod Method) {
  if (!Method) return 0;
  auto window = std::make_shared<TThreadWindow>();
  window->Owner = std::this_thread::get_id();
  window->Loop = TMessageLoop::Current().Ref();
  window->Method = std::move(Method);
  TWindowTable& table = Windows();
  std::lock_guard<std::mutex> g(table.Lock);
  const HWND handle = table.Next++;
  table.Windows.emplace(handle, std::move(window));
  return handle;
}

void ThreadSafeDeallocateHWnd(HWND Handle) {
  std::shared_ptr<TThreadWindow> window;
  {
    TWindowTable& table = Windows();
    std::lock_guard<std::mutex> g(table.Lock);
    const auto it = table.Windows.find(Handle);
    if (it == table.Windows.end()) return;
    // Only the thread that allocated the window may release it; the check comes before the entry
    // is removed, so a refused call leaves the window intact.
    if (it->second->Owner != std::this_thread::get_id()) throw ESharedHandle(KMsgHandleWrongThread);
    window = std::move(it->second);
    table.Windows.erase(it);
  }
  // Taken under the window's lock, so a Dispatch already copying the procedure sees either the old
  // one or none.
  std::lock_guard<std::mutex> g(window->Lock);
  window->Method = nullptr;
}

// Returns false for an unknown or released handle; otherwise it returns what the loop's Post
// returns.
bool PostMessage(HWND Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  const std::shared_ptr<TThreadWindow> window = FindWindow(Window);
  if (!window) return false;
  TMessage message;
  message.Msg = Msg;
  message.WParam = WParam;
  message.LParam = LParam;
  // The message is copied into the closure, so the caller's values need not outlive the call.
  return window->Loop.Post([window, message]() mutable {
    try {
      window->Dispatch(message);
    } catch (...) {
      // A window procedure never takes its thread's loop down.
    }
  });
}

// Returns 0 for an unknown handle or when the loop raises EMessageLoop. The closure captures
// message by reference, so the Result that the procedure writes is read after Send returns.
intptr_t SendMessage(HWND Window, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  const std::shared_ptr<TThreadWindow> window = FindWindow(Window);
  if (!window) return 0;
  TMessage message;
  message.Msg = Msg;
  message.WParam = WParam;
  message.LParam = LParam;
  try {
    window->Loop.Send([&] { window->Dispatch(message); });
  } catch (const EMessageLoop&) {
    return 0;
  }
  return message.Result;
}

}  // namespace roamlens
