#pragma once
// A blocking administration client: one TCP (or TLS) connection to the service's administration
// port, the login against the administrator password, and request/reply exchanges of MCS commands.
// Pings that arrive while it waits are answered.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UMobileCameraServerCommands.h"

namespace roamlens {

struct TAdminClientOptions {
  std::string Host = "127.0.0.1";
  uint16_t Port = 8650;
  bool Tls = false;
  std::string TlsCaFile;  // verify the service against these certificates; empty: no verification
  uint32_t TimeoutMs = 10000;  // for each reply
};

class TAdminClient {
public:
  explicit TAdminClient(TAdminClientOptions Options);
  ~TAdminClient();
  TAdminClient(const TAdminClient&) = delete;
  TAdminClient& operator=(const TAdminClient&) = delete;

  // Connects and waits for the service's login request. False with Error.
  bool Connect(std::string& Error);
  // Logs in; false with Error when the service refuses or goes away. A refusal takes the service's
  // delay (about 3 s).
  bool Login(const std::string& Password, std::string& Error);

  // Sends Request and waits for a reply of class Reply; nullptr with Error on a timeout or a lost
  // connection.
  template <class Reply>
  std::unique_ptr<Reply> Request(TCommCommand& RequestCommand, std::string& Error) {
    if (!Send(RequestCommand, Error)) return nullptr;
    std::unique_ptr<TCommCommand> reply = WaitFor(Reply::ClassName, Error);
    return std::unique_ptr<Reply>(static_cast<Reply*>(reply.release()));
  }

  bool Send(TCommCommand& Command, std::string& Error);
  // The next command named Name (others are dropped; pings are answered); nullptr with Error.
  std::unique_ptr<TCommCommand> WaitFor(std::string_view Name, std::string& Error, uint32_t TimeoutMs = 0);

  // What the service said when the connection opened.
  const std::string& ServerNOnce() const { return FServerNOnce; }
  const std::string& ServerVersion() const { return FServerVersion; }

private:
  struct TTransport;
  TAdminClientOptions FOptions;
  std::unique_ptr<TTransport> FTransport;
  std::vector<uint8_t> FReceived;
  std::string FServerNOnce;
  std::string FServerVersion;
};

}  // namespace roamlens
