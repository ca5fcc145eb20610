/*
 * Keeps the authentication sessions as a vector of owned entries ordered by an ever-growing ID,
 * all under one recursive lock so that locking methods can call each other. A shared timer started
 * in the constructor calls RemoveExpiredSessions every SweepInterval, which drops entries idle
 * longer than Timeout. LocateSession and Item leave locking to the caller, who must hold the list
 * across both calls and across any use of the returned entry.
 */
#include "UHTTPAuthSessions.h"

#include <algorithm>

#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UText.h"
#include "UTicks.h"

namespace roamlens {

THTTPAuthSessionData::THTTPAuthSessionData(int32_t AID, std::string ANOnce)
    : ID(AID), NOnce(std::move(ANOnce)), LastAccess(GetTickCount()) {}

void THTTPAuthSessionData::UpdateTimeout() { LastAccess = GetTickCount(); }

THTTPAuthSessionList::THTTPAuthSessionList(TSharedTimerEngine* Engine) : FTimer(CreateSharedTimer(Engine)) {
  FTimer->SetInterval(SweepInterval);
  FTimer->SetOnTimer([this](TSharedTimer&) { RemoveExpiredSessions(); });
  FTimer->Start();
}

THTTPAuthSessionList::~THTTPAuthSessionList() = default;

THTTPAuthSessionData THTTPAuthSessionList::CreateSession() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // The number is taken before the nonce loop and the counter only grows: with LastID at 4 the new
  // session is 5, so an ID freed by the sweep is never handed out again.
  ++LastID;
  std::string nonce;
  do {
    nonce = GenerateNonce();
  } while (NOnceExists(nonce));
  // Numbers only grow, so appending keeps the list sorted by ID.
  FItems.push_back(std::make_unique<THTTPAuthSessionData>(LastID, nonce));
  // A copy, so the caller's data stays valid after the sweep frees the stored entry.
  return *FItems.back();
}

int THTTPAuthSessionList::LocateSession(int32_t ID) const {
  // A binary search, correct only because CreateSession appends in rising ID order and erasing
  // keeps that order.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), ID,
                             [](const std::unique_ptr<THTTPAuthSessionData>& session, int32_t id) { return session->ID < id; });
  if (it == FItems.end() || (*it)->ID != ID) return -1;
  return static_cast<int>(it - FItems.begin());
}

bool THTTPAuthSessionList::NOnceExists(std::string_view NOnce) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto& session) { return SameTextNoLocale(session->NOnce, NOnce); });
}

void THTTPAuthSessionList::RemoveExpiredSessions() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Walks from the end, so erasing index i leaves the indices still to be visited unchanged.
  for (size_t i = FItems.size(); i-- > 0;) {
    if (GetTicksElapsed(FItems[i]->LastAccess) > Timeout) FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

size_t THTTPAuthSessionList::Count() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FItems.size();
}

}  // namespace roamlens
