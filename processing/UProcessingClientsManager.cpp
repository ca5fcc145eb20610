/*
 * Implements the load margin that decides a server move, the random re-evaluation interval, and
 * the one-shot timer that gives up a pending move. The timer stops itself before calling its
 * handler, and Arm counts the delay from a given start tick.
 */
#include "UProcessingClientsManager.h"

#include <random>

namespace roamlens {

bool ProcessingCandidateBeatsBest(double BestLoad, double CandidateLoad) {
  // Best 96, candidate 85: 96 > 95, so the candidate wins; at 86 the margin is met exactly and the
  // best stays.
  if (BestLoad >= 95) return BestLoad > CandidateLoad + 10;
  if (BestLoad >= 80) return BestLoad > CandidateLoad + 20;
  return BestLoad > CandidateLoad + 30;
}

TIntervalSource RandomSessionManagementInterval() {
  // Seeded once per source; mutable so each call advances the captured generator.
  return [generator = std::mt19937(std::random_device{}())]() mutable {
    std::uniform_int_distribution<int32_t> range(ProcessingSessionManagementMinInterval,
                                                 ProcessingSessionManagementMaxInterval);
    return range(generator);
  };
}

TPendingMoveCheck::TPendingMoveCheck(TSharedTimerEngine* Engine, uint32_t Timeout, std::function<void()> OnDue)
    : FTimeout(Timeout), FTimer(CreateSharedTimer(Engine)) {
  FTimer->SetInterval(static_cast<int32_t>(Timeout));
  FTimer->SetOnTimer([this, OnDue = std::move(OnDue)](TSharedTimer&) {
    FTimer->Stop();
    OnDue();
  });
}

TPendingMoveCheck::~TPendingMoveCheck() { ReleaseSharedTimer(FTimer); }

void TPendingMoveCheck::Arm(uint32_t StartTick) {
  // Enabling a running timer would not restart its interval.
  FTimer->Stop();
  const uint32_t elapsed = GetTicksElapsed(StartTick);
  // Timeout 5000 with 1200 elapsed gives 3800; once it has passed, 1 ms, so it still fires almost
  // at once.
  const uint32_t left = elapsed < FTimeout ? FTimeout - elapsed : 1;
  FTimer->SetInterval(static_cast<int32_t>(left));
  FTimer->Start();
}

void TPendingMoveCheck::Disarm() { FTimer->Stop(); }

}  // namespace roamlens
