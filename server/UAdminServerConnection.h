#pragma once
// The base of administration connections: a login nonce of their own, the challenge-response login
// against the administrator password with a delayed answer to a failure, and the keep-alive clock
// that the server's ping sweep reads.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "UTelvarisProtocolServer.h"
#include "UTimers.h"

namespace roamlens {

extern const char* const SAdminLoginUser;  // "admin", the fixed user of the login digest

// Limits password guessing per source address, whatever the number of connections it uses. Each
// address has a budget of failed logins per window; beyond it the address is blocked for a back-off
// that doubles with every further failure while it lasts. A blocked address gets no new
// administration connection, and logins on its open connections fail without being checked. Other
// addresses are never affected. Used on the administration server's thread.
class TAdminLoginGuard {
public:
  struct TSettings {
    uint32_t MaxFailures = 10;       // failed logins an address may make per window
    uint32_t Window = 60000;         // ms
    uint32_t FirstBackoff = 60000;   // ms an address is blocked once it overran its budget
    uint32_t MaxBackoff = 3600000;   // ms, the longest back-off
  };

  TAdminLoginGuard() = default;
  explicit TAdminLoginGuard(const TSettings& Settings) : FSettings(Settings) {}

  // True while the address is blocked.
  bool Blocked(const std::string& Address);
  // A login from the address failed (checked or not).
  void Failed(const std::string& Address);
  // Addresses with any record (for tests and status).
  size_t Tracked() const { return FEntries.size(); }

private:
  struct TEntry {
    uint32_t WindowStart = 0;
    uint32_t Failures = 0;
    uint32_t BlockedSince = 0;
    uint32_t Backoff = 0;  // 0: not blocked
    uint32_t LastFailure = 0;
  };
  TSettings FSettings;
  std::map<std::string, TEntry> FEntries;

  bool IsBlocked(const TEntry& Entry) const;
  // Forgets addresses whose failures and back-off have all run out.
  void Prune();
};

// One administration client. Created, used and freed on the thread that accepts it.
class TAdminServerConnection : public TCustomTelvarisProtocolServerClientConnection {
public:
  // A failed login is answered this late, so that guessing costs time.
  static constexpr int32_t FailedLoginAnswerDelay = 3000;
  // Frames a client may send before it has logged in: a login is a few hundred bytes.
  static constexpr uint32_t UnauthenticatedMaxFrameLength = 64u * 1024u;
  // Failed logins after which the connection is closed (pipelined guesses do not wait for answers).
  static constexpr int32_t MaxFailedLogins = 5;

  // The login timer is driven by TimerEngine (default: the process-wide engine). LoginGuard, when
  // given, decides per source address whether a login is checked at all and learns its failures.
  TAdminServerConnection(TServerSocketClient* ClientSocket, TSharedTimerEngine* TimerEngine = nullptr,
                         TAdminLoginGuard* LoginGuard = nullptr);
  ~TAdminServerConnection() override;

  // Tells the client to log in before it has sent anything.
  void AfterConstruction() override;

  // Milliseconds since the connection was made or last answered a ping.
  uint32_t GetIdleTime() const;
  const std::string& NOnce() const { return FNOnce; }
  // The outcome of the last login.
  bool Authenticated() const { return FAuthenticated; }
  int32_t FailedLogins() const { return FFailedLogins; }
  // The peer's IP address text, taken when the connection was accepted.
  const std::string& PeerAddress() const { return FPeerAddress; }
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
  // MaxFailedLogins-th failure closes the connection once it has been answered (logins after it
  // are ignored). While the guard blocks the peer's address a login fails unchecked.
  void Login(std::string_view CNOnce, std::string_view Auth, std::string_view Version,
             std::string_view AdminPassword);

private:
  void LoginTimerFired();

  TAdminLoginGuard* FLoginGuard;
  const std::string FPeerAddress;
  // Read by whoever walks the connections under the server's lock.
  std::atomic<uint32_t> FLastActivity;
  std::string FNOnce;
  bool FAuthenticated = false;
  int32_t FFailedLogins = 0;
  bool FCloseAfterAnswer = false;
  TSharedTimerRef FLoginTimer;
};

}  // namespace roamlens
