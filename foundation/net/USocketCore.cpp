/*
 * Wraps asio TCP and UDP sockets as cores that report to a TSocketCoreSink through Fire.
 * TStreamCore connects or accepts and may run a TLS handshake. It buffers received bytes in FRecv
 * for the owner to pull with Receive, and queues sent bytes under FSendLock for a Flush posted to
 * the loop, with one async write in flight at a time. Closing lets queued bytes and the TLS close
 * finish within LingerTime before ForceClose shuts the socket. TDatagramCore waits for readability
 * and lets the sink read datagrams itself, and its Send queues whole datagrams for a posted flush.
 */
#include "USocketCore.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/socket_base.hpp>
#include <asio/ssl/error.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstring>

#include "UMessageLoopAsio.h"
#include "UText.h"
#include "UTrafficCounter.h"
#include "USSLContextNative.h"

namespace roamlens {

namespace {

// Received bytes that nobody has read yet; beyond this the connection stops reading until the
// owner catches up, so a slow reader never makes the process buffer without bound.
constexpr size_t ReceiveHoldLimit = 1024 * 1024;
// Size of the area each read fills, so one read adds at most this many bytes to FRecv.
constexpr size_t ReadChunk = 65536;
// How long a closed connection may take to hand its queued bytes to the network.
constexpr auto LingerTime = std::chrono::seconds(5);

}  // namespace

// An orderly end (eof, or a TLS stream cut off without a close alert) counts as no error. System
// errors map through their errno, and every other category, such as TLS failures, becomes
// ConnectionAborted.
uint16_t SocketErrorFromAsio(const asio::error_code& Error) {
  if (!Error) return SocketError::None;
  if (Error == asio::error::eof || Error == asio::ssl::error::stream_truncated) return SocketError::None;
  if (Error.category() == asio::system_category()) return SocketErrorFromErrno(Error.value());
  return SocketError::ConnectionAborted;
}

bool ParseAddress(const std::string& Text, asio::ip::address& Address) {
  std::string s(Trim(Text));
  // Bracketed IPv6 text is unwrapped before parsing: "[::1]" becomes "::1".
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  asio::error_code ec;
  Address = asio::ip::make_address(s, ec);
  return !ec;
}

// ---- Base ---------------------------------------------------------------------------------------

TSocketCoreBase::TSocketCoreBase(TMessageLoop& Loop) : FIo(LoopContext(Loop)), FLoop(Loop.Ref()) {}

void TSocketCoreBase::SetState(TSocketState NewState) {
  // exchange gives each concurrent setter the state it replaced, and the sink hears only real
  // changes, with both the old and the new state.
  const TSocketState old = FState.exchange(NewState, std::memory_order_acq_rel);
  if (old == NewState) return;
  Fire([&](TSocketCoreSink& s) { s.CoreStateChanged(old, NewState); });
}

void TSocketCoreBase::BackgroundException(const std::exception& E) {
  // Closing is the default: the core closes when there is no sink or when the sink's handler
  // throws.
  bool close = true;
  if (FSink) {
    try {
      close = FSink->CoreBgException(E);
    } catch (...) {
      // The handler of last resort failed too; the default decides.
    }
  }
  if (close) Close(SocketError::None);
}

// ---- Stream -------------------------------------------------------------------------------------

TStreamCore::TStreamCore(TMessageLoop& Loop)
    : TSocketCoreBase(Loop), FSocket(FIo), FLingerTimer(FIo), FReadArea(ReadChunk) {}

TStreamCore::~TStreamCore() {
  asio::error_code ec;
  FSocket.close(ec);
}

void TStreamCore::EnableTls(TSslContext& Context, const std::string& ServerName) {
  // Must be called before Connect or StartAccepted, which choose TLS or plain by whether FSsl is
  // set. The stream borrows FSocket and the context's native object, so Context must outlive this
  // core.
  FSsl = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(FSocket, Context.Native().Context);
  // Sets the SNI host name sent in the client hello; an empty name sends none.
  if (!ServerName.empty()) SSL_set_tlsext_host_name(FSsl->native_handle(), ServerName.c_str());
}

void TStreamCore::RememberEndpoints() {
  asio::error_code ec;
  const auto remote = FSocket.remote_endpoint(ec);
  // When a lookup fails, the earlier address and port stay.
  if (!ec) {
    FPeerAddr = remote.address().to_string();
    FPeerPort = std::to_string(remote.port());
  }
  const auto local = FSocket.local_endpoint(ec);
  if (!ec) FLocalPort = local.port();
}

void TStreamCore::Connect(const asio::ip::tcp::endpoint& Remote, const asio::ip::tcp::endpoint* Local, bool NoDelay) {
  asio::error_code ec;
  // The state becomes wsConnecting first, so the completion handlers can spot a core that was
  // closed meanwhile and ignore it.
  SetState(TSocketState::wsConnecting);
  FSocket.open(Remote.protocol(), ec);
  if (!ec && Local) FSocket.bind(*Local, ec);
  if (ec) {
    FailConnect(SocketErrorFromAsio(ec));
    return;
  }
  // Applied after open, because SetNoDelay does nothing on a closed socket.
  SetNoDelay(NoDelay);
  auto self = shared_from_this();
  FSocket.async_connect(Remote, [self](const asio::error_code& error) {
    if (self->State() != TSocketState::wsConnecting) return;
    if (error) {
      self->FailConnect(SocketErrorFromAsio(error));
      return;
    }
    self->RememberEndpoints();
    if (!self->FSsl) {
      self->Established();
      return;
    }
    self->FHandshaking = true;
    self->FSsl->async_handshake(asio::ssl::stream_base::client, [self](const asio::error_code& hs) {
      self->FHandshaking = false;
      if (self->State() != TSocketState::wsConnecting) return;
      if (hs) {
        const uint16_t code = SocketErrorFromAsio(hs);
        // SocketErrorFromAsio reads a cut-off handshake as 0; it is reported as ConnectionAborted
        // so a failed connect never carries code 0.
        self->FailConnect(code ? code : SocketError::ConnectionAborted);
        return;
      }
      self->FTlsEstablished = true;
      self->Established();
    });
  });
}

void TStreamCore::FailConnect(uint16_t Error) {
  // The strong reference keeps the core alive through sink callbacks that drop the owner's
  // reference; the other event-firing methods hold one for the same reason.
  auto self = shared_from_this();
  SetLastError(Error);
  ForceClose();
  SetState(TSocketState::wsClosed);
  // The owner hears the failed connect and then the close, both with the same code.
  Fire([&](TSocketCoreSink& s) { s.CoreSessionConnected(Error); });
  Fire([&](TSocketCoreSink& s) { s.CoreSessionClosed(Error); });
}

void TStreamCore::Established() {
  auto self = shared_from_this();
  SetState(TSocketState::wsConnected);
  Fire([](TSocketCoreSink& s) { s.CoreSessionConnected(SocketError::None); });
  // The sink may have closed the core in its connected callback; if so, reading and flushing stay
  // off.
  if (State() != TSocketState::wsConnected) return;
  StartRead();
  // Sends bytes the owner queued with Send inside its connected callback, since the state was
  // already wsConnected there.
  Flush();
}

void TStreamCore::StartAccepted() {
  auto self = shared_from_this();
  RememberEndpoints();
  // The state is stored without SetState, so no state-change event fires for an accepted
  // connection.
  FState.store(TSocketState::wsConnected, std::memory_order_release);
  if (!FSsl) {
    StartRead();
    return;
  }
  FHandshaking = true;
  FSsl->async_handshake(asio::ssl::stream_base::server, [self](const asio::error_code& hs) {
    self->FHandshaking = false;
    if (self->FTransportClosed) return;
    if (hs) {
      // A failed server handshake ends the session as if the peer had left; a zero code becomes
      // ConnectionAborted, as on the client side.
      self->PeerClosed(SocketErrorFromAsio(hs) ? SocketErrorFromAsio(hs) : SocketError::ConnectionAborted);
      return;
    }
    self->FTlsEstablished = true;
    if (self->State() == TSocketState::wsConnected) self->StartRead();
    // Flush refused to start while the handshake ran; bytes queued meanwhile go out now.
    self->Flush();
  });
}

void TStreamCore::StartRead() {
  if (FReading || FPeerGone || FTransportClosed || FHandshaking) return;
  // With 1 MiB or more unread, no read is issued; Receive calls StartRead again, which resumes
  // reading once the owner drains below the limit.
  if (ReceivedPending() >= ReceiveHoldLimit) return;
  FReading = true;
  auto self = shared_from_this();
  auto handler = [self](const asio::error_code& error, size_t bytes) { self->OnRead(error, bytes); };
  if (FSsl)
    FSsl->async_read_some(asio::buffer(FReadArea), handler);
  else
    FSocket.async_read_some(asio::buffer(FReadArea), handler);
}

void TStreamCore::OnRead(const asio::error_code& Error, size_t Bytes) {
  FReading = false;
  if (State() != TSocketState::wsConnected || FTransportClosed) return;
  if (Bytes > 0) {
    ProcessTraffic().IncInputTraffic(static_cast<int32_t>(Bytes));
    // The prefix the owner already read is erased before appending. Example: with 100 bytes in
    // FRecv and FRecvPos at 60, 60 bytes go and the new bytes follow the remaining 40.
    if (FRecvPos > 0) {
      FRecv.erase(FRecv.begin(), FRecv.begin() + static_cast<std::ptrdiff_t>(FRecvPos));
      FRecvPos = 0;
    }
    FRecv.insert(FRecv.end(), FReadArea.begin(), FReadArea.begin() + static_cast<std::ptrdiff_t>(Bytes));
  }
  // Bytes that came with the error were appended above, so PeerClosed can still deliver them.
  if (Error) {
    PeerClosed(SocketErrorFromAsio(Error));
    return;
  }
  Deliver();
  if (State() == TSocketState::wsConnected) StartRead();
}

// Offers what has arrived to the owner: rounds while the owner keeps taking bytes, one round when
// the receive loop is off. Bytes nobody takes are dropped.
void TStreamCore::Deliver() {
  // FDelivering stops reentry from within a sink callback.
  if (FDelivering) return;
  FDelivering = true;
  auto self = shared_from_this();
  // Example: with 500 bytes pending, if the owner takes 200, 300 remain and another round runs; if
  // it takes none, the loop breaks.
  while (ReceivedPending() > 0 && FSink && State() == TSocketState::wsConnected) {
    const size_t before = ReceivedPending();
    bool taken = true;
    Fire([&](TSocketCoreSink& s) { taken = s.CoreDataAvailable(SocketError::None); });
    if (!taken) {
      FRecv.clear();
      FRecvPos = 0;
    }
    if (NoReceiveLoop || ReceivedPending() >= before) break;
  }
  if (!FSink) {
    FRecv.clear();
    FRecvPos = 0;
  }
  FDelivering = false;
}

void TStreamCore::PeerClosed(uint16_t Error) {
  auto self = shared_from_this();
  // Set before delivery so Receive returns 0 (end of stream) rather than WouldBlock once the
  // buffer is empty, and StartRead issues no more reads.
  FPeerGone = true;
  // Offers the remaining bytes before the owner hears about the close.
  Deliver();
  if (State() == TSocketState::wsClosed) {
    // Closed by the owner meanwhile: nothing queued can reach a peer that is gone.
    ForceClose();
    return;
  }
  SetLastError(Error);
  FLingering = false;
  ForceClose();
  SetState(TSocketState::wsClosed);
  Fire([&](TSocketCoreSink& s) { s.CoreSessionClosed(Error); });
}

int32_t TStreamCore::Receive(void* Buffer, int32_t Len) {
  // Returns the number of bytes copied; 0 for a bad argument or at end of stream after the peer
  // left; -1 with WouldBlock while the peer is still there but nothing is buffered.
  if (Len <= 0 || !Buffer) return 0;
  const size_t pending = ReceivedPending();
  if (pending == 0) {
    if (FPeerGone) return 0;
    SetLastError(SocketError::WouldBlock);
    return -1;
  }
  const size_t n = std::min(pending, static_cast<size_t>(Len));
  std::memcpy(Buffer, FRecv.data() + FRecvPos, n);
  FRecvPos += n;
  // A fully drained buffer is reset, so FRecvPos stays small and OnRead has nothing to erase.
  if (FRecvPos == FRecv.size()) {
    FRecv.clear();
    FRecvPos = 0;
  }
  // Inside Deliver the restart is left to OnRead, which calls StartRead once delivery returns.
  if (!FDelivering && State() == TSocketState::wsConnected) StartRead();
  return static_cast<int32_t>(n);
}

int32_t TStreamCore::Send(const void* Data, int32_t Len) {
  if (Len <= 0 || !Data) return 0;
  const TSocketState state = State();
  // Returns 0 before the session is established and after it closed; wsSocksConnected is accepted
  // as well.
  if (state != TSocketState::wsConnected && state != TSocketState::wsSocksConnected) return 0;
  {
    std::lock_guard<std::mutex> g(FSendLock);
    const auto* bytes = static_cast<const uint8_t*>(Data);
    FSendBuf.insert(FSendBuf.end(), bytes, bytes + Len);
    // A running write or a flush already posted will pick up these bytes, so only the first Send
    // of a burst posts.
    if (FWriting || FFlushPosted) return Len;
    FFlushPosted = true;
  }
  // The write always starts on the owner thread, behind whatever that thread is doing now.
  auto self = shared_from_this();
  if (!FLoop.Post([self] {
        {
          std::lock_guard<std::mutex> g(self->FSendLock);
          self->FFlushPosted = false;
        }
        self->Flush();
      })) {
    std::lock_guard<std::mutex> g(FSendLock);
    // If the loop refuses the post, the flag is cleared so a later Send can post again; the bytes
    // stay in FSendBuf.
    FFlushPosted = false;
  }
  return Len;
}

bool TStreamCore::IsSendBufferEmpty() {
  std::lock_guard<std::mutex> g(FSendLock);
  // A write still in flight counts as unsent.
  return !FWriting && FSendBuf.empty();
}

void TStreamCore::Flush() {
  if (FTransportClosed || FHandshaking) return;
  {
    std::lock_guard<std::mutex> g(FSendLock);
    if (FWriting || FSendBuf.empty()) return;
    // async_write needs FWriteBuf unchanged until its handler runs, while new Sends fill the
    // emptied FSendBuf.
    FWriteBuf.swap(FSendBuf);
    FSendBuf.clear();
    FWriting = true;
  }
  auto self = shared_from_this();
  auto handler = [self](const asio::error_code& error, size_t bytes) { self->OnWritten(error, bytes); };
  if (FSsl)
    asio::async_write(*FSsl, asio::buffer(FWriteBuf), handler);
  else
    asio::async_write(FSocket, asio::buffer(FWriteBuf), handler);
}

void TStreamCore::OnWritten(const asio::error_code& Error, size_t Bytes) {
  bool more;
  {
    std::lock_guard<std::mutex> g(FSendLock);
    FWriting = false;
    FWriteBuf.clear();
    // After a failed write, everything still queued is dropped.
    if (Error) FSendBuf.clear();
    more = !FSendBuf.empty();
  }
  if (FTransportClosed) return;
  if (Error) {
    const uint16_t code = SocketErrorFromAsio(Error);
    // While lingering, the owner has already heard the close or detached, so an error only ends
    // the transport, with no event.
    if (FLingering) {
      ForceClose();
      return;
    }
    Fire([&](TSocketCoreSink& s) { s.CoreDataSent(code ? code : SocketError::ConnectionReset); });
    // Example: a write that ends with eof maps to 0 and is reported as ConnectionReset, both to
    // CoreDataSent and, while still connected, to the close.
    if (State() == TSocketState::wsConnected) PeerClosed(code ? code : SocketError::ConnectionReset);
    return;
  }
  ProcessTraffic().IncOutputTraffic(static_cast<int32_t>(Bytes));
  // Progress events stop once the core lingers toward its close.
  if (!FLingering) Fire([&](TSocketCoreSink& s) { s.CoreSendData(static_cast<int32_t>(Bytes)); });
  if (more) {
    Flush();
    return;
  }
  // The queue drained during linger, so the TLS close, if any, comes next.
  if (FLingering) {
    FinishTransport();
    return;
  }
  Fire([](TSocketCoreSink& s) { s.CoreDataSent(SocketError::None); });
}

void TStreamCore::Close(uint16_t Error) {
  const TSocketState state = State();
  if (state == TSocketState::wsClosed || state == TSocketState::wsInvalid) return;
  auto self = shared_from_this();
  SetLastError(Error);
  // Queued bytes may still leave after this; the owner hears the close at once, before the
  // transport is gone.
  ShutdownTransport();
  SetState(TSocketState::wsClosed);
  Fire([&](TSocketCoreSink& s) { s.CoreSessionClosed(Error); });
}

void TStreamCore::CloseDelayed() {
  auto self = shared_from_this();
  // Posted so the close runs after the current handler returns; the captured reference keeps the
  // core alive until then.
  FLoop.Post([self] { self->Close(SocketError::None); });
}

void TStreamCore::Detach() {
  // The sink goes first, so nothing below fires an event to an owner that is leaving.
  FSink = nullptr;
  const TSocketState state = State();
  if (state != TSocketState::wsClosed && state != TSocketState::wsInvalid) {
    // The state is stored directly, so the close is silent, but queued bytes still get their
    // linger.
    FState.store(TSocketState::wsClosed, std::memory_order_release);
    ShutdownTransport();
  } else if (!FLingering) {
    ForceClose();
  }
}

// Bytes already accepted by Send still leave before the socket closes (bounded by LingerTime).
void TStreamCore::ShutdownTransport() {
  if (FTransportClosed) return;
  bool pending;
  {
    std::lock_guard<std::mutex> g(FSendLock);
    pending = FWriting || !FSendBuf.empty();
  }
  // With nothing to send, or no peer left to receive it, the core goes straight to the TLS close
  // or the final shutdown.
  if (!pending || FPeerGone) {
    FinishTransport();
    return;
  }
  FLingering = true;
  auto self = shared_from_this();
  // If the queue has not drained within LingerTime, the timer forces the socket shut.
  FLingerTimer.expires_after(LingerTime);
  FLingerTimer.async_wait([self](const asio::error_code& error) {
    if (!error) self->ForceClose();
  });
  // Not started during a handshake, since Flush would refuse it then anyway.
  if (!FHandshaking) Flush();
}

// A TLS session ends with the close alert both ways (bounded by LingerTime); a plain one at once.
void TStreamCore::FinishTransport() {
  if (FTransportClosed) return;
  // Plain TCP, a TLS session whose handshake never finished, or a peer that is already gone gets
  // no close alert.
  if (!FSsl || !FTlsEstablished || FPeerGone) {
    ForceClose();
    return;
  }
  FLingering = true;
  auto self = shared_from_this();
  asio::error_code ec;
  // The pending read would take the peer's close alert from the shutdown.
  FSocket.cancel(ec);
  FLingerTimer.expires_after(LingerTime);
  FLingerTimer.async_wait([self](const asio::error_code& error) {
    if (!error) self->ForceClose();
  });
  // Whichever ends first, the shutdown or the timer, calls ForceClose; the second call does
  // nothing.
  FSsl->async_shutdown([self](const asio::error_code&) { self->ForceClose(); });
}

void TStreamCore::ForceClose() {
  // Cleared before the early return, so a repeated call still ends the linger state.
  FLingering = false;
  if (FTransportClosed) return;
  FTransportClosed = true;
  // Cancelling makes the timer handler run with an error, which it ignores.
  FLingerTimer.cancel();
  asio::error_code ec;
  if (FSocket.is_open()) {
    FSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    FSocket.close(ec);
  }
}

void TStreamCore::SetNoDelay(bool Value) {
  asio::error_code ec;
  // Does nothing before the socket is open.
  if (FSocket.is_open()) FSocket.set_option(asio::ip::tcp::no_delay(Value), ec);
}

bool TStreamCore::SetReceiveBufferSize(int32_t Size) {
  asio::error_code ec;
  if (!FSocket.is_open()) return false;
  FSocket.set_option(asio::socket_base::receive_buffer_size(Size), ec);
  return !ec;
}

bool TStreamCore::SetSendBufferSize(int32_t Size) {
  asio::error_code ec;
  if (!FSocket.is_open()) return false;
  FSocket.set_option(asio::socket_base::send_buffer_size(Size), ec);
  return !ec;
}

// ---- Datagram -----------------------------------------------------------------------------------

TDatagramCore::TDatagramCore(TMessageLoop& Loop) : TSocketCoreBase(Loop), FSocket(FIo) {}

TDatagramCore::~TDatagramCore() {
  asio::error_code ec;
  FSocket.close(ec);
}

bool TDatagramCore::Open(const asio::ip::udp& Protocol, const TOptions& Options) {
  asio::error_code ec;
  FSocket.open(Protocol, ec);
  if (!ec && Options.ReuseAddr) FSocket.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) {
    Fail(SocketErrorFromAsio(ec));
    return false;
  }
  // Non-blocking, so the drain loop in WaitRead ends with a would-block error instead of waiting.
  FSocket.non_blocking(true, ec);
  return true;
}

void TDatagramCore::Fail(uint16_t Error) {
  asio::error_code ec;
  FSocket.close(ec);
  SetLastError(Error);
  SetState(TSocketState::wsClosed);
  // Datagram failures are reported through CoreError, not through the session events that streams
  // use.
  Fire([](TSocketCoreSink& s) { s.CoreError(); });
}

void TDatagramCore::Connect(const TOptions& Options) {
  auto self = shared_from_this();
  asio::ip::address remote;
  if (!ParseAddress(Options.Addr, remote)) {
    Fail(SocketError::HostNotFound);
    return;
  }
  FRemote = asio::ip::udp::endpoint(remote, Options.Port);
  if (!Open(FRemote.protocol(), Options)) return;
  asio::error_code ec;
  asio::ip::address local;
  if (!ParseAddress(Options.LocalAddr, local) || local.is_v4() != remote.is_v4()) local = remote.is_v4()
      ? asio::ip::address(asio::ip::address_v4::any()) : asio::ip::address(asio::ip::address_v6::any());
  FSocket.bind(asio::ip::udp::endpoint(local, Options.LocalPort), ec);
  // Multicast options apply only to IPv4 remotes, and the outbound interface is set only for a
  // specific IPv4 local address.
  if (!ec && Options.MultiCast && remote.is_v4()) {
    if (local.is_v4() && !local.is_unspecified()) FSocket.set_option(asio::ip::multicast::outbound_interface(local.to_v4()), ec);
    if (!ec) FSocket.set_option(asio::ip::multicast::hops(Options.MultiCastIpTTL), ec);
  }
  // Connecting fixes the destination that Send uses and limits incoming datagrams to that peer.
  if (!ec) FSocket.connect(FRemote, ec);
  if (ec) {
    Fail(SocketErrorFromAsio(ec));
    return;
  }
  SetState(TSocketState::wsConnected);
  Fire([](TSocketCoreSink& s) { s.CoreSessionConnected(SocketError::None); });
  // The sink may have closed the core in its connected callback.
  if (State() == TSocketState::wsConnected) WaitRead();
}

void TDatagramCore::Listen(const TOptions& Options) {
  auto self = shared_from_this();
  asio::ip::address bindAddress;
  asio::ip::address group;
  const bool joinGroup = Options.MultiCast && ParseAddress(Options.MultiCastAddrStr, group) && group.is_multicast();
  // An Addr that does not parse binds every IPv4 interface.
  if (!ParseAddress(Options.Addr, bindAddress)) bindAddress = asio::ip::address_v4::any();
  // Taken before any override, because it names the interface the group is joined on.
  asio::ip::address interfaceAddress = bindAddress;
  // Linux hands a multicast datagram only to sockets bound to its group (or to any address).
  if (joinGroup) bindAddress = group;
  if (!Open(asio::ip::udp::endpoint(bindAddress, 0).protocol(), Options)) return;
  asio::error_code ec;
  FSocket.bind(asio::ip::udp::endpoint(bindAddress, Options.Port), ec);
  if (!ec && joinGroup) {
    if (group.is_v4()) {
      // A non-IPv4 address falls back to the any-address, which lets the system choose the
      // interface.
      const auto iface = interfaceAddress.is_v4() ? interfaceAddress.to_v4() : asio::ip::address_v4::any();
      FSocket.set_option(asio::ip::multicast::join_group(group.to_v4(), iface), ec);
      // Only the groups joined on this socket's own interface reach it.
      const int off = 0;
      if (!ec) ::setsockopt(FSocket.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof(off));
    } else {
      FSocket.set_option(asio::ip::multicast::join_group(group), ec);
    }
  }
  if (ec) {
    Fail(SocketErrorFromAsio(ec));
    return;
  }
  SetState(TSocketState::wsListening);
  // A state-change callback may already have closed the core.
  if (State() == TSocketState::wsListening) WaitRead();
}

void TDatagramCore::WaitRead() {
  if (FWaiting || !FSocket.is_open()) return;
  FWaiting = true;
  auto self = shared_from_this();
  // Waits for readability without taking any data; the sink reads the datagrams itself with
  // ReceiveFrom.
  FSocket.async_wait(asio::socket_base::wait_read, [self](const asio::error_code& error) {
    self->FWaiting = false;
    const TSocketState state = self->State();
    if (error || (state != TSocketState::wsConnected && state != TSocketState::wsListening)) return;
    bool taken = true;
    self->Fire([&](TSocketCoreSink& s) { taken = s.CoreDataAvailable(SocketError::None); });
    // When the sink did not take the data, or has gone, queued datagrams are read into scratch and
    // discarded until the non-blocking socket reports an error, so the wait does not fire again at
    // once for the same data.
    if (!taken || !self->FSink) {
      uint8_t scratch[2048];
      while (self->FSocket.is_open() && self->ReceiveFrom(scratch, sizeof(scratch), nullptr) >= 0) {
      }
    }
    // Rearms after every wake-up; the chain stops only on an error or once the state is neither
    // connected nor listening.
    self->WaitRead();
  });
}

int32_t TDatagramCore::ReceiveFrom(void* Buffer, int32_t Len, asio::ip::udp::endpoint* From) {
  if (!FSocket.is_open() || Len < 0) return -1;
  asio::error_code ec;
  asio::ip::udp::endpoint from;
  // A datagram longer than Len is cut to Len bytes.
  const size_t n = FSocket.receive_from(asio::buffer(Buffer, static_cast<size_t>(Len)), from, 0, ec);
  if (ec) {
    SetLastError(SocketErrorFromAsio(ec));
    return -1;
  }
  if (From) *From = from;
  ProcessTraffic().IncInputTraffic(static_cast<int32_t>(n));
  return static_cast<int32_t>(n);
}

int32_t TDatagramCore::Send(const void* Data, int32_t Len) {
  // Only a connected core has a destination for Send; a listening one has to use SendTo.
  if (Len <= 0 || !Data || State() != TSocketState::wsConnected) return 0;
  {
    std::lock_guard<std::mutex> g(FSendLock);
    const auto* bytes = static_cast<const uint8_t*>(Data);
    // Each Send is queued as its own entry, so it stays one datagram.
    FQueued.emplace_back(bytes, bytes + Len);
    // One posted FlushQueued sends every datagram queued before it runs.
    if (FFlushPosted) return Len;
    FFlushPosted = true;
  }
  auto self = shared_from_this();
  if (!FLoop.Post([self] { self->FlushQueued(); })) {
    std::lock_guard<std::mutex> g(FSendLock);
    FFlushPosted = false;
  }
  return Len;
}

void TDatagramCore::FlushQueued() {
  std::vector<TBytes> datagrams;
  {
    std::lock_guard<std::mutex> g(FSendLock);
    datagrams.swap(FQueued);
    // The flag is cleared together with the swap, so a Send that arrives during the sends below
    // posts a new flush.
    FFlushPosted = false;
  }
  // Datagrams queued on a socket that was closed meanwhile are dropped.
  if (!FSocket.is_open()) return;
  for (const auto& d : datagrams) {
    asio::error_code ec;
    const size_t n = FSocket.send(asio::buffer(d), 0, ec);
    // A failed datagram records its error, and the rest are still sent.
    if (ec)
      SetLastError(SocketErrorFromAsio(ec));
    else
      ProcessTraffic().IncOutputTraffic(static_cast<int32_t>(n));
  }
  // Fired after every flush, whether or not some sends failed.
  Fire([](TSocketCoreSink& s) { s.CoreDataSent(SocketError::None); });
}

int32_t TDatagramCore::SendTo(const asio::ip::udp::endpoint& Dest, const void* Data, int32_t Len) {
  // Sends synchronously; a null Data is accepted only with Len 0, which sends an empty datagram.
  if (!FSocket.is_open() || Len < 0 || (!Data && Len > 0)) return -1;
  asio::error_code ec;
  const size_t n = FSocket.send_to(asio::buffer(Data, static_cast<size_t>(Len)), Dest, 0, ec);
  if (ec) {
    SetLastError(SocketErrorFromAsio(ec));
    return -1;
  }
  ProcessTraffic().IncOutputTraffic(static_cast<int32_t>(n));
  return static_cast<int32_t>(n);
}

void TDatagramCore::Close(uint16_t Error) {
  const TSocketState state = State();
  if (state == TSocketState::wsClosed || state == TSocketState::wsInvalid) return;
  auto self = shared_from_this();
  asio::error_code ec;
  FSocket.close(ec);
  SetLastError(Error);
  SetState(TSocketState::wsClosed);
  Fire([&](TSocketCoreSink& s) { s.CoreSessionClosed(Error); });
}

void TDatagramCore::Detach() {
  FSink = nullptr;
  FState.store(TSocketState::wsClosed, std::memory_order_release);
  asio::error_code ec;
  FSocket.close(ec);
}

bool TDatagramCore::SetReceiveBufferSize(int32_t Size) {
  asio::error_code ec;
  if (!FSocket.is_open()) return false;
  FSocket.set_option(asio::socket_base::receive_buffer_size(Size), ec);
  return !ec;
}

bool TDatagramCore::SetSendBufferSize(int32_t Size) {
  asio::error_code ec;
  if (!FSocket.is_open()) return false;
  FSocket.set_option(asio::socket_base::send_buffer_size(Size), ec);
  return !ec;
}

uint16_t TDatagramCore::LocalPortNumber() const {
  asio::error_code ec;
  const auto local = FSocket.local_endpoint(ec);
  // Gives 0 when the socket is closed or not yet bound.
  return ec ? 0 : local.port();
}

}  // namespace roamlens
