/*
 * Connects to the administration service over TCP, adding TLS when the options ask for it, and
 * exchanges command frames with it. Connect opens the transport and waits for the service's
 * login-required command, keeping its nonce and version. Login must follow: it checks the version,
 * sends a digest of the password and waits for the verdict. Send encodes one command into a frame.
 * WaitFor buffers received bytes in FReceived, decodes whole frames, answers pings and drops other
 * commands until the named one arrives or the deadline passes.
 */
#include "UAdminClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "UAdminServerConnection.h"
#include "UCommandFrames.h"
#include "UCommunicationLibrary.h"
#include "UFuncoesCrypt.h"
#include "UText.h"
#include "UVersion.h"

namespace roamlens {

namespace {

// Takes the oldest queued OpenSSL error, or a generic text when the queue is empty.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "TLS handshake failed";
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

// in6_addr is large enough for either family, so one buffer serves both parses; the result is true
// only for a numeric IPv4 or IPv6 host.
bool IsAddressLiteral(const std::string& host) {
  in6_addr any{};
  return inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

}  // namespace

// The socket, with TLS over it when asked for.
struct TAdminClient::TTransport {
  // Frees in reverse order of creation: the TLS session, then its context, then the socket.
  ~TTransport() {
    if (Ssl) {
      SSL_shutdown(Ssl);
      SSL_free(Ssl);
    }
    if (Context) SSL_CTX_free(Context);
    if (Socket >= 0) ::close(Socket);
  }

  bool Open(const TAdminClientOptions& options, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(options.Host.c_str(), std::to_string(options.Port).c_str(), &hints, &found);
    if (rc != 0) {
      error = gai_strerror(rc);
      return false;
    }
    // Kept for the message when no address works; an empty address list reports a refused
    // connection.
    int lastErrno = ECONNREFUSED;
    // Tries each resolved address in turn and stops at the first that connects.
    for (addrinfo* a = found; a && Socket < 0; a = a->ai_next) {
      const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (s < 0) {
        lastErrno = errno;
        continue;
      }
      if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
        Socket = s;
      } else {
        lastErrno = errno;
        ::close(s);
      }
    }
    freeaddrinfo(found);
    if (Socket < 0) {
      error = std::strerror(lastErrno);
      return false;
    }
    // Turns off Nagle's delay so small frames go out at once; a failure of this option is ignored.
    const int on = 1;
    ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return !options.Tls || StartTls(options, error);
  }

  bool StartTls(const TAdminClientOptions& options, std::string& error) {
    Context = SSL_CTX_new(TLS_client_method());
    if (!Context) {
      error = OpenSslError();
      return false;
    }
    SSL_CTX_set_min_proto_version(Context, TLS1_2_VERSION);
    if (!options.TlsCaFile.empty()) {
      if (SSL_CTX_load_verify_locations(Context, options.TlsCaFile.c_str(), nullptr) != 1) {
        error = "cannot read the certificates of " + options.TlsCaFile;
        return false;
      }
      // With a CA file, the handshake fails unless the service's certificate chains to it.
      SSL_CTX_set_verify(Context, SSL_VERIFY_PEER, nullptr);
    }
    Ssl = SSL_new(Context);
    if (!Ssl || SSL_set_fd(Ssl, Socket) != 1) {
      error = OpenSslError();
      return false;
    }
    const bool literal = IsAddressLiteral(options.Host);
    // Server name indication carries only host names, so address literals are not sent.
    if (!literal) SSL_set_tlsext_host_name(Ssl, options.Host.c_str());
    if (!options.TlsCaFile.empty()) {
      X509_VERIFY_PARAM* param = SSL_get0_param(Ssl);
      // The certificate must also match the host: its IP address for a literal, its name
      // otherwise.
      if (literal)
        X509_VERIFY_PARAM_set1_ip_asc(param, options.Host.c_str());
      else
        X509_VERIFY_PARAM_set1_host(param, options.Host.c_str(), 0);
    }
    if (SSL_connect(Ssl) != 1) {
      error = OpenSslError();
      return false;
    }
    return true;
  }

  bool Write(const uint8_t* data, size_t len) {
    while (len > 0) {
      ssize_t n;
      if (Ssl) {
        // SSL_write takes an int length, so each call sends at most 1 GiB, and the loop sends the
        // rest.
        n = SSL_write(Ssl, data, static_cast<int>(std::min<size_t>(len, 1 << 30)));
        if (n <= 0) return false;
      } else {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        n = ::send(Socket, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
      }
      data += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }

  // 1 when bytes (or the close) can be read, 0 on a timeout, -1 on an error.
  int Wait(int timeoutMs) {
    // Bytes already decrypted inside OpenSSL are invisible to poll, so they count as ready first.
    if (Ssl && SSL_pending(Ssl) > 0) return 1;
    pollfd p{Socket, POLLIN, 0};
    for (;;) {
      const int rc = ::poll(&p, 1, timeoutMs);
      if (rc < 0 && errno == EINTR) continue;
      return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
    }
  }

  // Bytes read, 0 when the service closed, -1 on an error.
  ssize_t Read(uint8_t* buffer, size_t len) {
    if (Ssl) {
      const int n = SSL_read(Ssl, buffer, static_cast<int>(std::min<size_t>(len, 1 << 30)));
      if (n > 0) return n;
      const int reason = SSL_get_error(Ssl, n);
      // Also returns -2 when only part of a TLS record has arrived; the caller then waits again.
      if (reason == SSL_ERROR_WANT_READ) return -2;
      return reason == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    for (;;) {
      const ssize_t n = ::recv(Socket, buffer, len, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  // -1 and null mean "not opened", and the destructor checks each one.
  int Socket = -1;
  SSL_CTX* Context = nullptr;
  SSL* Ssl = nullptr;
};

TAdminClient::TAdminClient(TAdminClientOptions Options) : FOptions(std::move(Options)) {
  // Replies are built through the registry, which a program of its own has not filled.
  if (!CommandMapping().LocateCommandClass(TCommCommandMCSLoginRequired::ClassName)) RegisterMCSCommands();
}

TAdminClient::~TAdminClient() = default;

bool TAdminClient::Connect(std::string& Error) {
  // A fresh transport and an empty buffer, so bytes left from an earlier connection are not
  // decoded as this one's.
  FTransport = std::make_unique<TTransport>();
  FReceived.clear();
  if (!FTransport->Open(FOptions, Error)) {
    // Dropped on failure, so later calls report "not connected".
    FTransport.reset();
    return false;
  }
  std::unique_ptr<TCommCommand> required = WaitFor(TCommCommandMCSLoginRequired::ClassName, Error);
  if (!required) return false;
  // WaitFor builds only a command of the requested name, so the cast matches it.
  const auto& login = static_cast<const TCommCommandMCSLoginRequired&>(*required);
  FServerNOnce = login.NOnce;
  FServerVersion = login.Version;
  return true;
}

bool TAdminClient::Login(const std::string& Password, std::string& Error) {
  // Both ends must show the same banner, compared ignoring case, before any digest is sent.
  if (AnsiCompareText(FServerVersion, GetVersionBanner()) != 0) {
    Error = "the service speaks \"" + FServerVersion + "\", this client \"" + GetVersionBanner() + "\"";
    return false;
  }
  TCommCommandMCSLogin login;
  login.Username = SAdminLoginUser;
  login.CNOnce = GenerateNonce();
  // The digest combines the nonce kept by Connect, a fresh client nonce and the password.
  login.Auth = TAdminServerConnection::MakeLoginDigest(FServerNOnce, login.CNOnce, Password);
  login.Version = GetVersionBanner();
  if (!Send(login, Error)) return false;
  // A refusal is answered after the service's delay.
  const uint32_t wait = FOptions.TimeoutMs + static_cast<uint32_t>(TAdminServerConnection::FailedLoginAnswerDelay);
  std::unique_ptr<TCommCommand> reply = WaitFor(TCommCommandMCSLoginResponse::ClassName, Error, wait);
  if (!reply) return false;
  if (!static_cast<const TCommCommandMCSLoginResponse&>(*reply).OK) {
    Error = "the service refused the administrator password";
    return false;
  }
  return true;
}

bool TAdminClient::Send(TCommCommand& Command, std::string& Error) {
  if (!FTransport) {
    Error = "not connected";
    return false;
  }
  const TBytes frame = EncodeCommandFrame(Command.CommandName(), &Command.GetParams());
  if (!FTransport->Write(frame.data(), frame.size())) {
    Error = "the connection was lost while sending";
    return false;
  }
  return true;
}

std::unique_ptr<TCommCommand> TAdminClient::WaitFor(std::string_view Name, std::string& Error, uint32_t TimeoutMs) {
  if (!FTransport) {
    Error = "not connected";
    return nullptr;
  }
  using Clock = std::chrono::steady_clock;
  // A TimeoutMs of 0 uses the options' timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs ? TimeoutMs : FOptions.TimeoutMs);
  uint8_t buffer[65536];
  for (;;) {
    // Every complete frame first.
    for (;;) {
      std::string name;
      TCommParams params;
      // A negative result means the buffer does not start with a frame, 0 means the frame is still
      // incomplete, and otherwise it is the count of bytes used.
      const int32_t used = DecodeCommandFrame(FReceived.data(), FReceived.size(), name, params);
      if (used < 0) {
        Error = "the service sent bytes that are no command frame";
        return nullptr;
      }
      if (used == 0) break;
      FReceived.erase(FReceived.begin(), FReceived.begin() + used);
      // Pings are answered at once and are never returned to the caller.
      if (AnsiCompareText(name, TCommCommandMCSPing::ClassName) == 0) {
        TCommCommandMCSPong pong;
        if (!Send(pong, Error)) return nullptr;
        continue;
      }
      // Other commands are discarded, and a matching one that cannot be built is dropped while
      // waiting goes on.
      if (AnsiCompareText(name, Name) != 0) continue;
      std::unique_ptr<TCommCommand> command = CreateCommandFromFrame(name, params);
      if (command) return command;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      Error = "no " + std::string(Name) + " from the service in time";
      return nullptr;
    }
    // Waits at most the time left; a timeout loops back to the deadline check.
    const int ready = FTransport->Wait(static_cast<int>(left));
    if (ready < 0) {
      Error = std::strerror(errno);
      return nullptr;
    }
    if (ready == 0) continue;
    const ssize_t n = FTransport->Read(buffer, sizeof(buffer));
    if (n == -2) continue;
    if (n <= 0) {
      Error = "the service closed the connection";
      // The transport is dropped, so further calls report "not connected".
      FTransport.reset();
      return nullptr;
    }
    FReceived.insert(FReceived.end(), buffer, buffer + n);
  }
}

}  // namespace roamlens
