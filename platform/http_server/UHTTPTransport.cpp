/*
 * Carries the bytes of one HTTP connection over a plain socket or over TLS, and builds the TLS
 * server context from PEM texts held in memory. The plain transport calls recv, send and sendmsg
 * directly: each call is retried on EINTR, and MSG_NOSIGNAL keeps a closed peer from raising
 * SIGPIPE. The TLS transport runs an SSL object on the same socket and records any failure in
 * FBroken, so the destructor skips the shutdown on a broken connection. The base-class gather
 * methods write one piece at a time through Write or TryWrite.
 */
#include "UHTTPTransport.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <climits>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "UHTTPServerTypes.h"

namespace roamlens {

namespace {

constexpr const char* ErrorNoCertificate = "TLS certificate or private key missing";
constexpr const char* ErrorBadCertificate = "TLS certificate invalid";
constexpr const char* ErrorBadKey = "TLS private key invalid or not matching the certificate";
constexpr const char* ErrorBadCipherList = "TLS cipher list selects no cipher";
constexpr const char* ErrorContext = "TLS context could not be created";

struct TBioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using TBioPtr = std::unique_ptr<BIO, TBioDeleter>;

// The BIO reads the string's own bytes in place, so each caller uses it only while that string is
// alive, all within the constructor.
TBioPtr MemoryBio(const std::string& pem) { return TBioPtr(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))); }

class TPlainTransport : public THTTPTransport {
public:
  explicit TPlainTransport(int socket) : FSocket(socket) {}
  bool Open() override { return true; }
  ssize_t Read(void* buffer, size_t size) override {
    while (true) {
      ssize_t n = recv(FSocket, buffer, size, 0);
      if (n >= 0) return n;
      if (errno != EINTR) return -1;
    }
  }
  bool Write(const void* data, size_t len) override {
    auto* bytes = static_cast<const char*>(data);
    while (len > 0) {
      ssize_t n = send(FSocket, bytes, len, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // A zero from send with bytes still to go counts as failure, so the loop cannot spin.
      if (n <= 0) return false;
      bytes += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }
  // One system call for a part header and its frame: no copy of the frame into the header's buffer.
  bool WriteGather(const iovec* pieces, size_t count) override {
    THTTPPiecesLeft left(pieces, count);
    while (!left.Empty()) {
      msghdr message{};
      message.msg_iov = const_cast<iovec*>(left.Pieces());
      // At most IOV_MAX pieces go per call; the rest follow on later passes, because left drops
      // only the bytes that were actually sent. For example, 1500 pieces with IOV_MAX at 1024 take
      // at least two calls.
      message.msg_iovlen = std::min<size_t>(left.Count(), IOV_MAX);
      ssize_t n = sendmsg(FSocket, &message, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      left.Consume(static_cast<size_t>(n));
    }
    return true;
  }
  bool HasPending() const override { return false; }

  ssize_t TryWrite(const void* data, size_t len) override {
    while (true) {
      ssize_t n = send(FSocket, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      // EAGAIN becomes 0, which means "nothing can go now"; any other errno becomes -1.
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
  }
  ssize_t TryWriteGather(const iovec* pieces, size_t count) override {
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(pieces);
    // This is a single attempt, so pieces past IOV_MAX are left to the caller, which sees fewer
    // bytes taken than it offered.
    message.msg_iovlen = std::min<size_t>(count, IOV_MAX);
    while (true) {
      ssize_t n = sendmsg(FSocket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
  }

private:
  int FSocket;
};

class TTLSTransport : public THTTPTransport {
public:
  // If SSL_new fails, FSSL stays null: Open then returns false, and the destructor only returns.
  TTLSTransport(int socket, const THTTPTLSContext& context) : FSSL(SSL_new(static_cast<SSL_CTX*>(context.Handle()))) {
    if (FSSL != nullptr) SSL_set_fd(FSSL, socket);
  }
  ~TTLSTransport() override {
    if (FSSL == nullptr) return;
    // close_notify is sent only after a finished handshake and no failed call.
    if (FOpen && !FBroken) SSL_shutdown(FSSL);
    SSL_free(FSSL);
  }
  bool Open() override {
    if (FSSL == nullptr) return false;
    // Clearing the error queue first means SSL_get_error judges only this call.
    ERR_clear_error();
    FOpen = SSL_accept(FSSL) == 1;
    if (!FOpen) FBroken = true;
    return FOpen;
  }
  ssize_t Read(void* buffer, size_t size) override {
    ERR_clear_error();
    // SSL_read takes an int, so each call is capped at 1 << 30 bytes and the caller reads again
    // for the rest.
    int n = SSL_read(FSSL, buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (n > 0) return n;
    int error = SSL_get_error(FSSL, n);
    // A clean TLS close reads like a plain peer close (0). Every other failure marks the
    // connection broken.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    FBroken = true;
    return -1;
  }
  bool Write(const void* data, size_t len) override {
    auto* bytes = static_cast<const char*>(data);
    while (len > 0) {
      ERR_clear_error();
      int n = SSL_write(FSSL, bytes, static_cast<int>(std::min<size_t>(len, 1 << 30)));
      if (n <= 0) {
        FBroken = true;
        return false;
      }
      bytes += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }
  bool HasPending() const override { return FSSL != nullptr && SSL_pending(FSSL) > 0; }

  void PrepareNonBlocking() override {
    // A record that could not go at once is retried from a buffer that may have moved (the caller
    // keeps the unsent rest of its own), and a write may end after whole records.
    if (FSSL != nullptr) SSL_set_mode(FSSL, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  }
  ssize_t TryWrite(const void* data, size_t len) override {
    // Reset on every call, so WantsRead describes only the most recent attempt.
    FWantsRead = false;
    // An empty write reports 0 without calling SSL_write at all.
    if (len == 0) return 0;
    ERR_clear_error();
    int n = SSL_write(FSSL, data, static_cast<int>(std::min<size_t>(len, 1 << 30)));
    if (n > 0) return n;
    switch (SSL_get_error(FSSL, n)) {
      case SSL_ERROR_WANT_WRITE:
        return 0;
      case SSL_ERROR_WANT_READ:
        // TLS must read a handshake record first, so the caller waits for the socket to become
        // readable.
        FWantsRead = true;
        return 0;
      default:
        FBroken = true;
        return -1;
    }
  }
  bool WantsRead() const override { return FWantsRead; }

private:
  SSL* FSSL;
  bool FOpen = false;
  bool FBroken = false;
  bool FWantsRead = false;
};

}  // namespace

// Empty pieces are skipped, and the first failed write ends the whole gather.
bool THTTPTransport::WriteGather(const iovec* pieces, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].iov_len > 0 && !Write(pieces[i].iov_base, pieces[i].iov_len)) return false;
  }
  return true;
}

// Stops at the first piece that did not go in full, so the total always covers a contiguous
// prefix. If an error follows earlier bytes, those bytes are still returned: pieces of 100 and 50
// where the second fails give 100, and the error shows on the next call.
ssize_t THTTPTransport::TryWriteGather(const iovec* pieces, size_t count) {
  ssize_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].iov_len == 0) continue;
    const ssize_t n = TryWrite(pieces[i].iov_base, pieces[i].iov_len);
    if (n < 0) return total > 0 ? total : -1;
    total += n;
    if (static_cast<size_t>(n) < pieces[i].iov_len) break;
  }
  return total;
}

THTTPTLSContext::THTTPTLSContext(const std::string& certificatePEM, const std::string& privateKeyPEM,
                                 const std::string& caPEM, const std::string& cipherList) {
  if (certificatePEM.empty() || privateKeyPEM.empty()) throw EHTTPServerError(ErrorNoCertificate);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) throw EHTTPServerError(ErrorContext);
  FContext = context;
  try {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // With auto-retry, blocking reads and writes do not stop early when non-application records
    // arrive.
    SSL_CTX_set_mode(context, SSL_MODE_AUTO_RETRY);
    // An empty cipher list keeps the library's defaults.
    if (!cipherList.empty() && SSL_CTX_set_cipher_list(context, cipherList.c_str()) != 1) {
      throw EHTTPServerError(ErrorBadCipherList);
    }

    TBioPtr certificates = MemoryBio(certificatePEM);
    X509* leaf = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr);
    if (leaf == nullptr) throw EHTTPServerError(ErrorBadCertificate);
    int used = SSL_CTX_use_certificate(context, leaf);
    // The context holds its own reference to the certificate, so the local one is freed on both
    // outcomes.
    X509_free(leaf);
    if (used != 1) throw EHTTPServerError(ErrorBadCertificate);
    // Further certificates in the certificate text form the chain sent to clients.
    while (X509* extra = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr)) {
      // On success the chain takes ownership of the certificate; it is freed here only when adding
      // fails.
      if (SSL_CTX_add0_chain_cert(context, extra) != 1) X509_free(extra);
    }

    TBioPtr keyBio = MemoryBio(privateKeyPEM);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr);
    if (key == nullptr) throw EHTTPServerError(ErrorBadKey);
    used = SSL_CTX_use_PrivateKey(context, key);
    EVP_PKEY_free(key);
    // Also rejects a key that does not match the certificate loaded above.
    if (used != 1 || SSL_CTX_check_private_key(context) != 1) throw EHTTPServerError(ErrorBadKey);

    if (!caPEM.empty()) {
      TBioPtr caBio = MemoryBio(caPEM);
      X509_STORE* store = SSL_CTX_get_cert_store(context);
      while (X509* ca = PEM_read_bio_X509(caBio.get(), nullptr, nullptr, nullptr)) {
        // The store keeps its own reference. A certificate it refuses, such as a duplicate, is
        // skipped without an error.
        X509_STORE_add_cert(store, ca);
        X509_free(ca);
      }
    }
    // Reading past the last PEM block leaves errors in the queue; they are cleared so later SSL
    // calls start clean.
    ERR_clear_error();
  } catch (...) {
    ERR_clear_error();
    SSL_CTX_free(context);
    FContext = nullptr;
    throw;
  }
}

THTTPTLSContext::~THTTPTLSContext() { SSL_CTX_free(static_cast<SSL_CTX*>(FContext)); }

std::unique_ptr<THTTPTransport> THTTPTransport::CreatePlain(int socket) { return std::make_unique<TPlainTransport>(socket); }

// The transport may hold no SSL object; Open reports that case by returning false.
std::unique_ptr<THTTPTransport> THTTPTransport::CreateTLS(int socket, const THTTPTLSContext& context) {
  return std::make_unique<TTLSTransport>(socket, context);
}

}  // namespace roamlens
