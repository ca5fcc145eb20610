#pragma once
// The byte channel under one HTTP connection: a plain TCP socket or TLS over it, and the TLS
// server context built from PEM texts in memory. OpenSSL stays inside the .cpp.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace roamlens {

// A TLS server context: certificate, private key and CA certificates from PEM bytes, TLS 1.2 at
// least, the given cipher list.
class THTTPTLSContext {
public:
  // Raises EHTTPServerError when the certificate or key is missing or invalid, or they do not match.
  THTTPTLSContext(const std::string& certificatePEM, const std::string& privateKeyPEM, const std::string& caPEM,
                  const std::string& cipherList);
  ~THTTPTLSContext();
  THTTPTLSContext(const THTTPTLSContext&) = delete;
  THTTPTLSContext& operator=(const THTTPTLSContext&) = delete;

  void* Handle() const { return FContext; }

private:
  void* FContext = nullptr;
};

// What remains of a gathered write as the socket takes it: the pieces from the first one that still
// holds bytes, moved past whatever has gone.
class THTTPPiecesLeft {
public:
  THTTPPiecesLeft(const iovec* pieces, size_t count) : FLeft(pieces, pieces + count) { SkipEmpty(); }
  bool Empty() const { return FNext == FLeft.size(); }
  const iovec* Pieces() const { return FLeft.data() + FNext; }
  size_t Count() const { return FLeft.size() - FNext; }
  // Drops `bytes` from the front.
  void Consume(size_t bytes) {
    while (bytes > 0 && !Empty()) {
      iovec& piece = FLeft[FNext];
      const size_t step = bytes < piece.iov_len ? bytes : piece.iov_len;
      piece.iov_base = static_cast<char*>(piece.iov_base) + step;
      piece.iov_len -= step;
      bytes -= step;
      SkipEmpty();
    }
  }

private:
  std::vector<iovec> FLeft;
  size_t FNext = 0;

  void SkipEmpty() {
    while (FNext < FLeft.size() && FLeft[FNext].iov_len == 0) ++FNext;
  }
};

// Blocking reads and writes on a connected socket; the socket itself stays with the caller.
class THTTPTransport {
public:
  virtual ~THTTPTransport() = default;
  // Completes the TLS handshake where there is one.
  virtual bool Open() = 0;
  // Bytes read, 0 when the peer closed, -1 on an error or the read timeout.
  virtual ssize_t Read(void* buffer, size_t size) = 0;
  // True when every byte was written.
  virtual bool Write(const void* data, size_t len) = 0;
  // The pieces in order; true when every byte was written. The base writes them one by one (over
  // TLS each is a record of its own, which costs less than copying a frame into one).
  virtual bool WriteGather(const iovec* pieces, size_t count);
  // Bytes already received and decoded but not read yet.
  virtual bool HasPending() const = 0;

  // Writing without waiting, for a socket the caller has made non-blocking (PrepareNonBlocking
  // first). Bytes taken, possibly fewer than given; 0 when nothing can go now; -1 on an error. After
  // a 0 the next call must begin with the same bytes (over TLS the record is already under way).
  virtual ssize_t TryWrite(const void* data, size_t len) = 0;
  // The pieces in order, as far as they go now; same results as TryWrite.
  virtual ssize_t TryWriteGather(const iovec* pieces, size_t count);
  virtual void PrepareNonBlocking() {}
  // After a TryWrite that took nothing: the transport must read (a TLS handshake step) before it
  // can write again, so the caller waits for the socket to be readable rather than writable.
  virtual bool WantsRead() const { return false; }

  static std::unique_ptr<THTTPTransport> CreatePlain(int socket);
  static std::unique_ptr<THTTPTransport> CreateTLS(int socket, const THTTPTLSContext& context);
};

}  // namespace roamlens
