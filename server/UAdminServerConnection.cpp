/*
 * Throttles administrator logins per source address and runs the login of one administration
 * connection. TAdminLoginGuard keeps one map entry per address. Failures are counted inside a
 * window, overrunning the budget starts a block whose back-off doubles up to a cap, and entries
 * are pruned once the map is large and they have gone quiet. A connection checks a client's digest
 * against its own nonce, answers a success at once, and answers a failure from its login timer. It
 * marks itself to close after MaxFailedLogins failures, and the close happens when the timer sends
 * that answer.
 */
#include "UAdminServerConnection.h"

#include <algorithm>

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UText.h"
#include "UTicks.h"
#include "UVersion.h"

namespace roamlens {

const char* const SAdminLoginUser = "admin";

namespace {

// Compares without stopping at the first difference.
bool SameDigest(std::string_view A, std::string_view B) {
  // A length mismatch returns at once; equal lengths are XOR-accumulated over every byte before
  // the result is read.
  if (A.size() != B.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < A.size(); ++i) diff |= static_cast<unsigned char>(A[i] ^ B[i]);
  return diff == 0;
}

// Addresses kept before stale ones are looked for.
constexpr size_t GuardPruneThreshold = 1024;

}  // namespace

bool TAdminLoginGuard::IsBlocked(const TEntry& Entry) const {
  // A Backoff of 0 means the address was never blocked; otherwise it stays blocked until Backoff
  // ms have passed since BlockedSince.
  return Entry.Backoff != 0 && GetTicksElapsed(Entry.BlockedSince) < Entry.Backoff;
}

bool TAdminLoginGuard::Blocked(const std::string& Address) {
  auto it = FEntries.find(Address);
  return it != FEntries.end() && IsBlocked(it->second);
}

void TAdminLoginGuard::Failed(const std::string& Address) {
  // Pruning runs only once 1024 or more addresses are held, and before the new address is
  // inserted.
  if (FEntries.size() >= GuardPruneThreshold) Prune();
  TEntry& entry = FEntries[Address];
  const uint32_t now = GetTickCount();
  entry.LastFailure = now;
  // Example: a failure 10 s into a 60000 ms block raises the back-off to 120000 ms from now,
  // capped at MaxBackoff; the failure is not added to the window count.
  if (IsBlocked(entry)) {
    // Guessing goes on while blocked: the back-off grows and starts again.
    entry.Backoff = std::min(entry.Backoff * 2, FSettings.MaxBackoff);
    entry.BlockedSince = now;
    return;
  }
  // A new window opens on the first failure or once Window ms have passed since the window opened.
  if (entry.Failures == 0 || GetTicksElapsed(entry.WindowStart) >= FSettings.Window) {
    entry.WindowStart = now;
    entry.Failures = 0;
  }
  // With MaxFailures 10, the eleventh failure inside one window blocks the address.
  if (++entry.Failures <= FSettings.MaxFailures) return;
  // Over budget: blocked; an address that was blocked before starts from its last back-off doubled.
  entry.Backoff = entry.Backoff == 0 ? FSettings.FirstBackoff : std::min(entry.Backoff * 2, FSettings.MaxBackoff);
  entry.BlockedSince = now;
  // The count restarts, so after the block the address again has a full budget.
  entry.Failures = 0;
}

void TAdminLoginGuard::Prune() {
  for (auto it = FEntries.begin(); it != FEntries.end();) {
    const TEntry& entry = it->second;
    // An entry is kept for at least the window and twice its back-off after its last failure; for
    // example, a back-off of 600000 ms keeps it for 1200000 ms. Erasing it forgets the back-off as
    // well.
    const uint32_t quiet = std::max(FSettings.Window, entry.Backoff * 2);
    if (!IsBlocked(entry) && GetTicksElapsed(entry.LastFailure) >= quiet) {
      it = FEntries.erase(it);
    } else {
      ++it;
    }
  }
}

TAdminServerConnection::TAdminServerConnection(TServerSocketClient* ClientSocket, TSharedTimerEngine* TimerEngine,
                                               TAdminLoginGuard* LoginGuard)
    : TCustomTelvarisProtocolServerClientConnection(ClientSocket),
      FLoginGuard(LoginGuard),
      FPeerAddress(ClientSocket->GetPeerAddr()),
      FLastActivity(GetTickCount()),
      FNOnce(GenerateNonce()),
      FLoginTimer(CreateSharedTimer(TimerEngine)) {
  FLoginTimer->SetInterval(FailedLoginAnswerDelay);
  // The timer sends the delayed failure answer.
  FLoginTimer->SetOnTimer([this](TSharedTimer&) { LoginTimerFired(); });
}

// The timer, whose callback captures this, is released first, before any member is destroyed.
TAdminServerConnection::~TAdminServerConnection() { FLoginTimer.reset(); }

void TAdminServerConnection::AfterConstruction() { SendLoginRequired(); }

uint32_t TAdminServerConnection::GetIdleTime() const { return GetTicksElapsed(FLastActivity.load()); }

uint32_t TAdminServerConnection::MaxFrameLength() const {
  // Before login, frames are limited to 64 KiB.
  return FAuthenticated ? MaxCommandFrameLength : UnauthenticatedMaxFrameLength;
}

std::string TAdminServerConnection::MakeLoginDigest(std::string_view NOnce, std::string_view CNOnce,
                                                    std::string_view AdminPassword) {
  // The challenge is the hash of the nonce followed by the client nonce; the digest hashes the
  // user, the password and that challenge, joined by colons.
  const std::string challenge = TCrypt::Hash(std::string(NOnce) + std::string(CNOnce));
  return TCrypt::Hash(std::string(SAdminLoginUser) + ":" + std::string(AdminPassword) + ":" + challenge);
}

void TAdminServerConnection::KeepAlive() { FLastActivity.store(GetTickCount()); }

void TAdminServerConnection::Login(std::string_view CNOnce, std::string_view Auth, std::string_view Version,
                                   std::string_view AdminPassword) {
  // A banner mismatch closes without an answer and without counting a failure.
  if (AnsiCompareText(Version, GetVersionBanner()) != 0) {
    Close();
    return;
  }
  // The connection ends with the answer to its last allowed failure; nothing more is checked.
  if (FCloseAfterAnswer) return;
  // A blocked address learns nothing from its guesses: they fail without being checked.
  const bool checked = FLoginGuard == nullptr || !FLoginGuard->Blocked(FPeerAddress);
  FAuthenticated = checked && SameDigest(MakeLoginDigest(FNOnce, CNOnce, AdminPassword), Auth);
  // The timer is stopped here and re-enabled only on failure, so a success is answered at once
  // from this call.
  FLoginTimer->SetEnabled(false);
  if (FAuthenticated) {
    SendLoginResponse();
    return;
  }
  if (FLoginGuard != nullptr) FLoginGuard->Failed(FPeerAddress);
  // On the fifth failure the connection is marked to close after its answer.
  if (++FFailedLogins >= MaxFailedLogins) FCloseAfterAnswer = true;
  FLoginTimer->SetEnabled(true);
}

void TAdminServerConnection::LoginTimerFired() {
  FLoginTimer->SetEnabled(false);
  // The answer is sent before the close, so the client gets its last failure answer.
  SendLoginResponse();
  if (FCloseAfterAnswer) Close();
}

}  // namespace roamlens
