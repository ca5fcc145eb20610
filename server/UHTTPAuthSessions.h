#pragma once
// The HTTP API's authentication sessions: numbered, each with its own nonce, expiring after a
// minute without use.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "UTimers.h"

namespace roamlens {

// One authentication session.
class THTTPAuthSessionData {
public:
  THTTPAuthSessionData(int32_t AID, std::string ANOnce);
  // Marks the session as used now.
  void UpdateTimeout();

  int32_t ID;
  std::string NOnce;
  uint32_t LastAccess;  // tick count of the creation or the last use
};

// The sessions sorted by ID, with their lock. Numbers are never reused while the list lives.
class THTTPAuthSessionList {
public:
  static constexpr uint32_t DefaultTimeout = 60000;
  static constexpr int32_t SweepInterval = 5000;

  // The expiry sweep runs every 5000 ms on the creating thread's loop, driven by Engine (default:
  // the process-wide timer engine).
  explicit THTTPAuthSessionList(TSharedTimerEngine* Engine = nullptr);
  ~THTTPAuthSessionList();
  THTTPAuthSessionList(const THTTPAuthSessionList&) = delete;
  THTTPAuthSessionList& operator=(const THTTPAuthSessionList&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  // So that std::lock_guard can hold the list.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // A new session with the next number and a nonce no other session has; returns a copy (the list
  // keeps the session). Locks by itself.
  THTTPAuthSessionData CreateSession();
  // The index of the session with that ID, -1 when none. The caller holds the lock.
  int LocateSession(int32_t ID) const;
  // The session at an index from LocateSession. The caller holds the lock.
  THTTPAuthSessionData& Item(int Index) { return *FItems[static_cast<size_t>(Index)]; }
  // Whether a session has that nonce (case ignored). Locks by itself.
  bool NOnceExists(std::string_view NOnce);
  // Deletes every session unused for longer than Timeout. Locks by itself.
  void RemoveExpiredSessions();
  size_t Count();

  int32_t LastID = 0;
  uint32_t Timeout = DefaultTimeout;

private:
  std::recursive_mutex FLock;
  std::vector<std::unique_ptr<THTTPAuthSessionData>> FItems;
  // Last, so that it goes first: no sweep runs while the sessions are freed.
  TSharedTimerRef FTimer;
};

}  // namespace roamlens
