#pragma once
// Waiting for another thread in tests: polls a condition until it holds or a generous limit passes.

#include <chrono>
#include <functional>
#include <thread>

namespace roamlens {

inline bool WaitUntil(const std::function<bool()>& pred, int limitMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace roamlens
