#pragma once
// The base of administration connections: a login nonce of their own, the challenge-response login
// against the administrator password with a delayed answer to a failure, and the keep-alive clock
// that the server's ping sweep reads.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "UTelvarisProtocolServer.h"
#include "UTimers.h"

namespace roamlens {

extern const char* const SAdminLoginUser;  // "admin", the fixed user of the login digest

// One administration client. Created, used and freed on the thread that accepts it.
class TAdminServerConnection : public TCustomTelvarisProtocolServerClientConnection {
public:
  // A failed login is answered this late, so that guessing costs time.
  static constexpr int32_t FailedLoginAnswerDelay = 3000;
  // Frames a client may send before it has logged in: a login is a few hundred bytes.
  static constexpr uint32_t UnauthenticatedMaxFrameLength = 64u * 1024u;
  // Failed logins after which the connection is closed (pipelined guesses do not wait for answers).
  static constexpr int32_t MaxFailedLogins = 5;

  // The login timer is driven by TimerEngine (default: the process-wide engine).
  TAdminServerConnection(TServerSocketClient* ClientSocket, TSharedTimerEngine* TimerEngine = nullptr);
  ~TAdminServerConnection() override;

  // Tells the client to log in before it has sent anything.
  void AfterConstruction() override;

  // Milliseconds since the connection was made or last answered a ping.
  uint32_t GetIdleTime() const;
  const std::string& NOnce() const { return FNOnce; }
  // The outcome of the last login.
  bool Authenticated() const { return FAuthenticated; }
  int32_t FailedLogins() const { return FFailedLogins; }
  // Until a login has succeeded only small frames are taken.
  uint32_t MaxFrameLength() const override;

  virtual void SendLoginRequired() = 0;
  virtual void SendLoginResponse() = 0;

  // The digest a client sends to log in: MD5 of "admin:" + password + ":" + MD5(NOnce + CNOnce), as
  // 32 upper-case hexadecimal characters.
  static std::string MakeLoginDigest(std::string_view NOnce, std::string_view CNOnce, std::string_view AdminPassword);

protected:
  // A keep-alive answer arrived.
  void KeepAlive();
  // A login attempt. A version banner other than ours (ignoring case) closes the connection
  // unanswered; success is answered at once; a failure after FailedLoginAnswerDelay, and the
  // MaxFailedLogins-th failure closes the connection.
  void Login(std::string_view CNOnce, std::string_view Auth, std::string_view Version,
             std::string_view AdminPassword);

private:
  void LoginTimerFired();

  // Read by whoever walks the connections under the server's lock.
  std::atomic<uint32_t> FLastActivity;
  std::string FNOnce;
  bool FAuthenticated = false;
  int32_t FFailedLogins = 0;
  TSharedTimerRef FLoginTimer;
};

}  // namespace roamlens
