/*
 * Implements a TCP server on the message loop of the thread that constructs it: a set of listeners
 * (plain and TLS, on IPv4 and optionally IPv6), each running its own accept loop, plus a list of
 * owned client objects that each wrap a stream transport. The server's state lives in a shared
 * TImpl, and asio callbacks and posted tasks hold only weak pointers to it, so a server freed from
 * inside a handler leaves them doing nothing. Each accepted connection gets a client object (from
 * ClientClass when set), a positive id and the transport's events. When the transport reports the
 * session closed, the client's handler runs first, then the server's disconnect event, and the
 * client is freed in a later loop task. StartListen opens the listeners, Close stops them and
 * DisconnectAll closes every client.
 */
#include "USocketServer.h"

#include <algorithm>
#include <asio/ip/v6_only.hpp>
#include <chrono>

#include "UMessageLoopAsio.h"
#include "USocketCore.h"

namespace roamlens {

namespace {

// A failing accept (out of descriptors) is tried again after this pause instead of spinning.
constexpr auto AcceptRetryDelay = std::chrono::milliseconds(100);

}  // namespace

// ---- Accepted client ----------------------------------------------------------------------------

struct TServerSocketClient::TImpl final : TSocketEventForwarder<TServerSocketClient> {
  explicit TImpl(TServerSocketClient& Owner) : TSocketEventForwarder(Owner) {}
  ~TImpl() {
    // A freed client detaches its transport, so the transport stops calling this sink, while bytes
    // already queued still go out.
    if (Core) Core->Detach();
  }

  std::shared_ptr<TStreamCore> Core;
  // This is weak so that Server() returns ServerObject only while the server's state still exists.
  std::weak_ptr<TSocketServer::TImpl> Server;
  TSocketServer* ServerObject = nullptr;
  int32_t Id = 0;
  bool Tls = false;

  // An accepted client has no state or connect handlers of its own; its arrival is reported
  // through the server's OnClientConnect.
  void CoreStateChanged(TSocketState, TSocketState) override {}
  void CoreSessionConnected(uint16_t) override {}
  void CoreSessionClosed(uint16_t Err) override;
};

// ---- Server -------------------------------------------------------------------------------------

struct TSocketServer::TImpl : std::enable_shared_from_this<TSocketServer::TImpl> {
  // Listeners are held by shared_ptr because the accept and retry callbacks capture them, which
  // keeps the acceptor and timer alive until those callbacks have run, even after CloseListeners
  // clears the list.
  struct TListener {
    TListener(asio::io_context& io, std::string addr, uint16_t port, bool tls, bool ipv6)
        : Addr(std::move(addr)), Port(port), Tls(tls), IPv6(ipv6), Acceptor(io), RetryTimer(io) {}
    std::string Addr;
    uint16_t Port;
    bool Tls;
    bool IPv6;
    bool Listening = false;
    asio::ip::tcp::acceptor Acceptor;
    asio::steady_timer RetryTimer;
  };

  TImpl(TSocketServer& Owner, TMessageLoop& Loop) : Self(Owner), LoopObject(Loop), Io(LoopContext(Loop)) {}

  TSocketServer& Self;
  TMessageLoop& LoopObject;
  asio::io_context& Io;
  std::vector<std::shared_ptr<TListener>> Listeners;
  std::vector<std::unique_ptr<TServerSocketClient>> Clients;
  std::unique_ptr<TSslContext> SslContext;
  int32_t NextId = 0;
  uint16_t Error = 0;

  void ReportError(uint16_t code) {
    // The code is recorded for LastError even when no OnError handler is set.
    Error = code;
    if (!Self.OnError) return;
    try {
      Self.OnError(&Self);
    } catch (...) {
      // A failing error handler has nobody left to tell.
    }
  }

  // Runs a server event; an escaping exception goes to OnBgException, and closes Client when allowed.
  template <class F>
  void Fire(F&& Handler, TServerSocketClient* Client) {
    try {
      Handler();
    } catch (const std::exception& e) {
      bool canClose = true;
      if (Self.OnBgException) {
        try {
          Self.OnBgException(&Self, e, canClose);
        } catch (...) {
          // As above.
        }
      }
      // The client is closed only when OnBgException leaves canClose true (the default) and the
      // client is still connected; server events with no client only report.
      if (canClose && Client && Client->IsConnected()) Client->Close();
    }
  }

  void CloseListeners() {
    for (auto& l : Listeners) {
      asio::error_code ec;
      // Listening is cleared first, so any accept or timer completion that arrives later returns
      // without re-arming.
      l->Listening = false;
      l->RetryTimer.cancel();
      l->Acceptor.close(ec);
    }
    Listeners.clear();
  }

  void Open(TListener& l) {
    asio::ip::address address;
    // An unreadable address must not fall back to the wildcard one.
    if (!ParseAddress(l.Addr, address)) {
      ReportError(SocketError::AddressNotAvailable);
      return;
    }
    const asio::ip::tcp::endpoint endpoint(address, l.Port);
    asio::error_code ec;
    l.Acceptor.open(endpoint.protocol(), ec);
    // reuse_address lets a restarted server bind a port that still holds connections from a
    // previous run.
    if (!ec) l.Acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    // v6_only keeps the IPv6 listener off IPv4, so separate IPv4 and IPv6 listeners can share one
    // port number.
    if (!ec && address.is_v6()) l.Acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) l.Acceptor.bind(endpoint, ec);
    if (!ec) l.Acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      asio::error_code ignored;
      l.Acceptor.close(ignored);
      // A failure that maps to error 0 is reported as AddressNotAvailable, so a failed open never
      // reports success.
      ReportError(SocketErrorFromAsio(ec) ? SocketErrorFromAsio(ec) : SocketError::AddressNotAvailable);
      return;
    }
    // The bound endpoint is read back because port 0 lets the system pick a port; StartListen
    // relies on this to give the IPv6 listener the same port.
    const asio::ip::tcp::endpoint bound = l.Acceptor.local_endpoint(ec);
    if (!ec) l.Addr = bound.address().to_string();
    l.Port = bound.port();
    l.Listening = true;
  }

  void Accept(const std::shared_ptr<TListener>& l) {
    if (!l->Listening) return;
    // A fresh transport is made for each accept, and the completion handler captures it, which
    // keeps it alive until the accept finishes.
    auto core = std::make_shared<TStreamCore>(LoopObject);
    std::weak_ptr<TImpl> weak = weak_from_this();
    l->Acceptor.async_accept(core->Socket(), [weak, l, core](const asio::error_code& error) {
      auto self = weak.lock();
      if (!self || !l->Listening) return;
      if (error) {
        // An abort comes from closing the acceptor, so it ends the loop without reporting an
        // error.
        if (error == asio::error::operation_aborted) return;
        self->ReportError(SocketErrorFromAsio(error));
        // Any other failure is reported, and the next accept waits AcceptRetryDelay (100 ms)
        // instead of being tried again at once.
        l->RetryTimer.expires_after(AcceptRetryDelay);
        l->RetryTimer.async_wait([weak, l](const asio::error_code& e) {
          auto s = weak.lock();
          if (s && !e) s->Accept(l);
        });
        return;
      }
      self->Accepted(*l, core);
      // The handlers of the accepted client may have freed the server.
      if (auto again = weak.lock()) again->Accept(l);
    });
  }

  void Accepted(TListener& l, const std::shared_ptr<TStreamCore>& core) {
    // The factory may return nullptr, in which case a plain TServerSocketClient is used.
    std::unique_ptr<TServerSocketClient> client = Self.ClientClass ? Self.ClientClass() : nullptr;
    if (!client) client = std::make_unique<TServerSocketClient>();
    TServerSocketClient* raw = client.get();
    TServerSocketClient::TImpl& ci = *raw->FImpl;
    ci.Core = core;
    ci.Server = weak_from_this();
    ci.ServerObject = &Self;
    // Ids start at 1 and stay positive; a counter that reaches zero or below restarts at 1.
    if (++NextId <= 0) NextId = 1;
    ci.Id = NextId;
    // TLS is used only when the listener is a TLS listener and a context exists.
    ci.Tls = l.Tls && SslContext;
    // TLS must be enabled, and the sink set, before StartAccepted, so that the handshake and the
    // first events go to this client.
    if (ci.Tls) core->EnableTls(*SslContext, std::string());
    core->SetSink(&ci);
    // The client is stored before any event fires, so OnClientConnect already sees it in Clients
    // and in ClientCount.
    Clients.push_back(std::move(client));
    core->StartAccepted();
    // keep holds TImpl alive through the handler, even if that handler destroys the TSocketServer.
    auto keep = shared_from_this();
    Fire([&] {
      if (Self.OnClientConnect) Self.OnClientConnect(&Self, raw, SocketError::None);
    }, raw);
  }

  void ClientClosed(TServerSocketClient* client, uint16_t err) {
    auto keep = shared_from_this();
    Fire([&] {
      if (Self.OnClientDisconnect) Self.OnClientDisconnect(&Self, client, err);
    }, nullptr);
    // The client is freed once the event that closed it has unwound.
    std::weak_ptr<TImpl> weak = weak_from_this();
    // The free is posted so the client is not destroyed while its own CoreSessionClosed is still
    // on the stack.
    LoopObject.Post([weak, client] {
      if (auto s = weak.lock()) s->FreeClient(client);
    });
  }

  void FreeClient(TServerSocketClient* client) {
    auto it = std::find_if(Clients.begin(), Clients.end(), [client](const auto& c) { return c.get() == client; });
    // A client that is already gone (for example, swapped out by the server's destructor) is
    // skipped.
    if (it == Clients.end()) return;
    std::unique_ptr<TServerSocketClient> doomed = std::move(*it);
    Clients.erase(it);
  }
};

void TServerSocketClient::TImpl::CoreSessionClosed(uint16_t Err) {
  // The client's own close handler runs before the server's disconnect event and before the client
  // is scheduled to be freed.
  if (Self.OnSessionClosed) Self.OnSessionClosed(&Self, Err);
  if (auto server = Server.lock()) server->ClientClosed(&Self, Err);
}

TServerSocketClient::TServerSocketClient() : FImpl(std::make_unique<TImpl>(*this)) {}
TServerSocketClient::~TServerSocketClient() = default;

int32_t TServerSocketClient::CliId() const { return FImpl->Id; }
TSocketServer* TServerSocketClient::Server() const { return FImpl->Server.expired() ? nullptr : FImpl->ServerObject; }
bool TServerSocketClient::SslEnable() const { return FImpl->Tls; }

// A client without a transport sends nothing and returns 0.
int32_t TServerSocketClient::Send(const void* Data, int32_t Len) { return FImpl->Core ? FImpl->Core->Send(Data, Len) : 0; }
int32_t TServerSocketClient::SendStr(std::string_view Text) { return Send(Text.data(), static_cast<int32_t>(Text.size())); }
int32_t TServerSocketClient::Receive(void* Buffer, int32_t Len) { return FImpl->Core ? FImpl->Core->Receive(Buffer, Len) : 0; }

void TServerSocketClient::Close() {
  if (FImpl->Core) FImpl->Core->Close(SocketError::None);
}

void TServerSocketClient::CloseDelayed() {
  if (FImpl->Core) FImpl->Core->CloseDelayed();
}

TSocketState TServerSocketClient::GetState() const { return FImpl->Core ? FImpl->Core->State() : TSocketState::wsClosed; }
bool TServerSocketClient::IsSendBufferEmpty() const { return FImpl->Core ? FImpl->Core->IsSendBufferEmpty() : true; }
uint16_t TServerSocketClient::LastError() const { return FImpl->Core ? FImpl->Core->LastError() : 0; }
std::string TServerSocketClient::GetPeerAddr() const { return FImpl->Core ? FImpl->Core->PeerAddr() : std::string(); }
std::string TServerSocketClient::GetPeerPort() const { return FImpl->Core ? FImpl->Core->PeerPort() : std::string(); }
uint16_t TServerSocketClient::LocalPortNumber() const { return FImpl->Core ? FImpl->Core->LocalPortNumber() : 0; }

void TServerSocketClient::SetTcpNoDelay(bool Value) {
  if (FImpl->Core) FImpl->Core->SetNoDelay(Value);
}

void TServerSocketClient::SetNoReceiveLoop(bool Value) {
  if (FImpl->Core) FImpl->Core->NoReceiveLoop = Value;
}

bool TServerSocketClient::SetReceiveBufferSize(int32_t Size) {
  return FImpl->Core && FImpl->Core->SetReceiveBufferSize(Size);
}

TSocketServer::TSocketServer() : FImpl(std::make_shared<TImpl>(*this, TMessageLoop::Current())) {}

TSocketServer::~TSocketServer() {
  FImpl->CloseListeners();
  // Clients go without events: their owner is going away.
  std::vector<std::unique_ptr<TServerSocketClient>> clients;
  clients.swap(FImpl->Clients);
  clients.clear();
  // Clients are freed before the TLS context that their transports were given.
  FImpl->SslContext.reset();
}

void TSocketServer::StartListen() {
  TImpl& impl = *FImpl;
  impl.CloseListeners();
  // TLS is turned on by a positive SSLPort. A context is created on first use and kept across
  // restarts.
  const bool tls = SSLPort > 0;
  if (tls && !impl.SslContext) impl.SslContext = TSSLContextFactory::CreateSSLContext();
  // An out-of-range Port becomes 0 and lets the system pick. An SSLPort above 65535 likewise
  // becomes 0.
  const auto port = static_cast<uint16_t>(Port < 0 || Port > 65535 ? 0 : Port);
  const auto sslPort = static_cast<uint16_t>(tls && SSLPort <= 65535 ? SSLPort : 0);
  auto add = [&](const std::string& addr, uint16_t p, bool t, bool ipv6) {
    impl.Listeners.push_back(std::make_shared<TImpl::TListener>(impl.Io, addr, p, t, ipv6));
    return impl.Listeners.back();
  };
  // The plain IPv4 listener opens first and stays first: IsListening and ListeningPort read it,
  // and the IPv6 listener may copy its port.
  auto main = add(BindAddressV4, port, false, false);
  impl.Open(*main);
  std::vector<std::shared_ptr<TImpl::TListener>> others;
  if (tls) others.push_back(add(BindAddressV4, sslPort, true, false));
  if (!BindAddressV6.empty() && IsIPv6Available()) {
    // With a system-picked plain port the IPv6 listener takes the port the IPv4 one got.
    others.push_back(add(BindAddressV6, port == 0 && main->Listening ? main->Port : port, false, true));
    if (tls) others.push_back(add(BindAddressV6, sslPort, true, true));
  }
  for (auto& l : others) impl.Open(*l);
  // Accept returns at once for listeners that failed to open, so only open ones start accepting.
  for (auto& l : impl.Listeners) impl.Accept(l);
}

// Only the first (plain IPv4) listener decides this; the others may have failed.
bool TSocketServer::IsListening() const { return !FImpl->Listeners.empty() && FImpl->Listeners.front()->Listening; }

void TSocketServer::Close() { FImpl->CloseListeners(); }

void TSocketServer::DisconnectAll() {
  std::vector<TServerSocketClient*> clients;
  for (auto& c : FImpl->Clients) clients.push_back(c.get());
  std::weak_ptr<TImpl> weak = FImpl;
  for (TServerSocketClient* c : clients) {
    // The weak pointer is locked on every round because a disconnect handler may free the server
    // partway through the loop.
    auto impl = weak.lock();
    if (!impl) return;
    // A handler of an earlier close may have freed this one.
    const bool present = std::any_of(impl->Clients.begin(), impl->Clients.end(), [c](const auto& p) { return p.get() == c; });
    if (present) c->Close();
  }
}

size_t TSocketServer::ClientCount() const { return FImpl->Clients.size(); }

TServerSocketClient* TSocketServer::Client(size_t Index) const {
  return Index < FImpl->Clients.size() ? FImpl->Clients[Index].get() : nullptr;
}

size_t TSocketServer::ListenerCount() const { return FImpl->Listeners.size(); }

TSocketServer::TListenerInfo TSocketServer::Listener(size_t Index) const {
  TListenerInfo info;
  if (Index >= FImpl->Listeners.size()) return info;
  const auto& l = *FImpl->Listeners[Index];
  info.Addr = l.Addr;
  info.Port = l.Port;
  info.Tls = l.Tls;
  info.IPv6 = l.IPv6;
  info.Listening = l.Listening;
  return info;
}

uint16_t TSocketServer::ListeningPort() const { return IsListening() ? FImpl->Listeners.front()->Port : 0; }

TSslContext* TSocketServer::SslContext() const { return FImpl->SslContext.get(); }
uint16_t TSocketServer::LastError() const { return FImpl->Error; }

// There is one buffer per thread, ThreadReceiveScratchSize bytes, allocated on first use and
// reused by every later call on that thread until the thread exits.
uint8_t* ThreadReceiveScratch() {
  thread_local std::unique_ptr<uint8_t[]> scratch;
  if (!scratch) scratch = std::make_unique<uint8_t[]>(ThreadReceiveScratchSize);
  return scratch.get();
}

}  // namespace roamlens
