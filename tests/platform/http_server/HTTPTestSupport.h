/*
 * Gives the HTTP server tests three ways to reach a server on loopback. TCurlClient drives one
 * reused libcurl easy handle and gathers status, reason, header lines, body and the count of new
 * connections into a TCurlResult. TRawClient writes exact bytes to a blocking socket and parses
 * replies from its own buffer, so bytes that arrive past one response stay there for the next read
 * call. MakeTestCertificate builds a self-signed certificate and key in memory as PEM for the TLS
 * tests, and HaveIPv6Loopback lets a test skip when ::1 cannot be bound.
 */
#pragma once
// Test helpers for HTTP over loopback: a libcurl client, a raw socket client and a self-signed
// certificate made on the spot.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace roamlens::testing {

// Filled by TCurlClient::Request. HeaderLines holds only the head of the last response, each line
// as libcurl delivered it with its CR LF, the closing blank line included; Status and
// NewConnections are read back after the transfer.
struct TCurlResult {
  CURLcode Code = CURLE_OK;
  long Status = 0;
  std::string Reason;
  std::vector<std::string> HeaderLines;
  std::string Body;
  // From CURLINFO_NUM_CONNECTS: how many connections this transfer had to open, so 0 means the
  // handle reused a kept-alive one.
  long NewConnections = 0;

  // The value of the first header of that name (case ignored), or "<none>".
  std::string Header(const std::string& name) const {
    for (const auto& line : HeaderLines) {
      if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && line[name.size()] == ':') {
        std::string value = line.substr(name.size() + 1);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
        return value;
      }
    }
    return "<none>";
  }
};

// One libcurl easy handle; reusing it keeps the connection alive between requests.
class TCurlClient {
public:
  TCurlClient() : FCurl(curl_easy_init()) {}
  ~TCurlClient() { curl_easy_cleanup(FCurl); }
  // The handle is owned and cleaned up in the destructor; a copy would clean it up twice.
  TCurlClient(const TCurlClient&) = delete;
  TCurlClient& operator=(const TCurlClient&) = delete;

  // When not empty, Request hands it to libcurl as the CA bundle, so a self-signed server
  // certificate passes verification.
  std::string CAPEM;  // trust this certificate for https

  TCurlResult Request(const std::string& url, const std::string& method = "GET", const std::string* body = nullptr,
                      const std::vector<std::string>& headers = {}) {
    TCurlResult result;
    // Clears options left by the previous call (NOBODY after a HEAD, POST fields) while keeping
    // the handle's connection cache, which is why a later request can report NewConnections of 0.
    curl_easy_reset(FCurl);
    curl_easy_setopt(FCurl, CURLOPT_URL, url.c_str());
    // The 20-second cap keeps a broken server from hanging a test; NOSIGNAL stops libcurl from
    // using signals for its timeouts in a multithreaded process.
    curl_easy_setopt(FCurl, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    // Body bytes go to result.Body through Collect and header lines to result itself through
    // CollectHeader; both point at the local result, which lives until the return.
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, &result.Body);
    curl_easy_setopt(FCurl, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(FCurl, CURLOPT_HEADERDATA, &result);
    // HEAD asks for no body, POST needs `body` and gives its size explicitly so any bytes can be
    // sent, and every other verb except GET goes on the request line as a custom method.
    if (method == "HEAD") {
      curl_easy_setopt(FCurl, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
      curl_easy_setopt(FCurl, CURLOPT_POST, 1L);
      // POSTFIELDS does not copy the data: *body must stay alive until curl_easy_perform returns,
      // which the caller's string does.
      curl_easy_setopt(FCurl, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else if (method != "GET") {
      curl_easy_setopt(FCurl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // The extra header list is built for this call only and freed after the transfer, once libcurl
    // no longer reads it.
    curl_slist* list = nullptr;
    for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
    if (list != nullptr) curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, list);
    if (!CAPEM.empty()) {
      // CURL_BLOB_COPY makes libcurl keep its own copy, so this stack blob may go out of scope.
      curl_blob blob{const_cast<char*>(CAPEM.data()), CAPEM.size(), CURL_BLOB_COPY};
      curl_easy_setopt(FCurl, CURLOPT_CAINFO_BLOB, &blob);
    }
    result.Code = curl_easy_perform(FCurl);
    // Status stays 0 when no response arrived.
    curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &result.Status);
    curl_easy_getinfo(FCurl, CURLINFO_NUM_CONNECTS, &result.NewConnections);
    curl_slist_free_all(list);
    return result;
  }

private:
  CURL* FCurl;

  // Returning less than size * count would make libcurl abort the transfer with a write error.
  static size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
  }
  static size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
    auto* result = static_cast<TCurlResult*>(target);
    std::string line(data, size * count);
    // For "HTTP/1.1 499 Device not found\r\n" the spaces fall at 8 and 12, so Reason becomes
    // "Device not found" once CR LF is trimmed; a line with no second space, such as "HTTP/1.1
    // 200\r\n", leaves Reason empty.
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (after a 100 Continue, say) starts the header afresh.
      result->HeaderLines.clear();
      size_t first = line.find(' ');
      size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
      result->Reason = second == std::string::npos ? "" : line.substr(second + 1);
      while (!result->Reason.empty() && (result->Reason.back() == '\r' || result->Reason.back() == '\n')) {
        result->Reason.pop_back();
      }
    } else {
      result->HeaderLines.push_back(line);
    }
    return size * count;
  }
};

// A blocking TCP client on loopback for what curl will not send.
class TRawClient {
public:
  // Connects once, in the constructor; a failure is only recorded in FConnected, and the socket is
  // still held until Close.
  TRawClient(uint16_t port, bool ipv6 = false) {
    FSocket = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    // sockaddr_storage is large enough for either family, and `size` tells connect how much of it
    // to read.
    sockaddr_storage storage{};
    socklen_t size;
    if (ipv6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(port);
      a->sin6_addr = in6addr_loopback;
      size = sizeof(*a);
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&storage);
      a->sin_family = AF_INET;
      a->sin_port = htons(port);
      a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof(*a);
    }
    FConnected = connect(FSocket, reinterpret_cast<sockaddr*>(&storage), size) == 0;
  }
  ~TRawClient() { Close(); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool Connected() const { return FConnected; }
  bool Send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      // send may write fewer bytes than asked, hence the loop; MSG_NOSIGNAL turns a write to a
      // closed peer into an error result instead of SIGPIPE, so the test sees false rather than a
      // dead process.
      ssize_t n = send(FSocket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until `count` bytes are buffered, the peer closes, or nothing arrives for timeoutMs.
  bool Fill(size_t count, int timeoutMs = 10000) {
    // A read may overshoot `count`; the extra bytes stay in FBuffer for later calls. The timeout
    // restarts at each poll, so a peer that keeps sending can stretch the total wait.
    char chunk[16384];
    while (FBuffer.size() < count) {
      pollfd p{FSocket, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      ssize_t n = recv(FSocket, chunk, sizeof(chunk), 0);
      if (n <= 0) {
        FClosed = true;
        return false;
      }
      FBuffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }
  // One response with a Content-Length (or none: the head alone); empty when none arrives.
  std::string ReadResponse(bool headOnly = false) {
    size_t end;
    // Asks for one more byte per round until the blank line ending the head is buffered.
    while ((end = FBuffer.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(FBuffer.size() + 1)) return {};
    }
    std::string head = FBuffer.substr(0, end + 4);
    size_t length = 0;
    size_t at = head.find("Content-Length: ");
    // Only the exact text "Content-Length: " is recognised, and 16 is its length; stoul stops at
    // the CR. Example: an 80-byte head announcing 6 gives a response of 86 bytes, and anything
    // after it stays buffered. headOnly serves HEAD replies, whose length announces a body that
    // never comes.
    if (at != std::string::npos && !headOnly) length = std::stoul(head.substr(at + 16));
    if (!Fill(head.size() + length)) return {};
    std::string response = FBuffer.substr(0, head.size() + length);
    FBuffer.erase(0, response.size());
    return response;
  }
  // Everything until the server closes the connection.
  std::string ReadToClose(int timeoutMs = 10000) {
    // Ends when Fill fails, from a close or from timeoutMs of silence; the result also holds
    // anything left over from earlier reads, and the buffer is left empty.
    while (Fill(FBuffer.size() + 1, timeoutMs)) {
    }
    std::string all;
    all.swap(FBuffer);
    return all;
  }
  // True only once recv has reported a close or an error; silence until the timeout leaves it
  // false. FClosed never resets.
  bool PeerClosed(int timeoutMs = 10000) {
    ReadToClose(timeoutMs);
    return FClosed;
  }
  void Close() {
    // Setting -1 makes repeated Close calls, and the destructor after one, do nothing.
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
  }
  // Exposed so a test can layer TLS on the connected socket or set socket options.
  int Socket() const { return FSocket; }

private:
  int FSocket = -1;
  bool FConnected = false;
  bool FClosed = false;
  std::string FBuffer;
};

struct TTestCertificate {
  std::string CertificatePEM;
  std::string PrivateKeyPEM;
};

// A self-signed P-256 certificate for "localhost", 127.0.0.1 and ::1.
inline TTestCertificate MakeTestCertificate() {
  TTestCertificate result;
  // The certificate is valid from an hour before now, allowing for clock skew, to a day after;
  // version value 2 means X.509 v3, which extensions need.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer equal to subject, and the context built with the certificate as both issuer and
  // subject, make it self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_EXTENSION* ca = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(cert, ca, -1);
  X509_EXTENSION_free(ca);
  X509_sign(cert, key, EVP_sha256());

  // The memory BIO collects the PEM text; BIO_get_mem_data returns a pointer and length that are
  // copied into the string before the BIO is freed.
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  result.CertificatePEM.assign(data, static_cast<size_t>(size));
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  // The key is written without a cipher, so it can be loaded with no passphrase.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  size = BIO_get_mem_data(bio, &data);
  result.PrivateKeyPEM.assign(data, static_cast<size_t>(size));
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return result;
}

inline bool HaveIPv6Loopback() {
  // Binding ::1 with port 0 needs no free port in particular; the socket is closed at once, and
  // false means the system offers no IPv6 socket or no ::1.
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(fd);
  return ok;
}

}  // namespace roamlens::testing
