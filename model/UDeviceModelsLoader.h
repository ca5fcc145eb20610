#pragma once
// The loading state that the model catalogues share (device models, edge-server models). A catalogue
// is meant to be filled once by a loader on a thread of its own; lookups that come while it runs
// wait for it (on a condition, not by polling). A device model catalogue for which no loader was
// started is ready from its creation: nothing in this system loads one, and a lookup must never
// wait for a load that will not come. An edge-server catalogue starts not ready, and its lookups
// wait a bounded time (WaitReady).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace roamlens {

// How long a lookup waits for a catalogue that is not ready before it answers "not found".
inline constexpr std::chrono::milliseconds KCatalogueReadyLimit{10000};

class TDeviceModelsLoader {
public:
  using TLoadProc = std::function<void()>;

  TDeviceModelsLoader() = default;
  // Ready false: a catalogue that waits for MarkReady (or a loader) before it may be searched.
  explicit TDeviceModelsLoader(bool Ready) : FReady(Ready) {}
  // Waits for a running loader.
  ~TDeviceModelsLoader() { WaitFor(); }
  TDeviceModelsLoader(const TDeviceModelsLoader&) = delete;
  TDeviceModelsLoader& operator=(const TDeviceModelsLoader&) = delete;

  // Runs Load on a thread of its own; the catalogue is not ready until Load has returned or
  // raised (an exception is dropped: a failed load leaves what it added and still marks the
  // catalogue ready, so that no lookup waits forever). False, with nothing started, when a
  // loader was started before.
  bool Start(TLoadProc Load);
  // Waits until the loader thread, when there is one, has ended.
  void WaitFor();

  bool Ready() const { return FReady.load(std::memory_order_acquire); }
  // Returns at once when ready, or when called by the loader itself (which would otherwise wait for
  // its own end); otherwise waits until the loader marks the catalogue ready.
  void CheckReady() const;
  // As CheckReady, but gives up after Limit: true when the catalogue may be searched.
  bool WaitReady(std::chrono::milliseconds Limit) const;
  // Publishes a catalogue filled without a loader thread.
  void MarkReady();

  // Guards the catalogue's lists: shared for lookups, exclusive for adds.
  std::shared_mutex& ItemsLock() const { return FItemsLock; }

private:
  std::atomic<bool> FReady{true};
  mutable std::mutex FReadyLock;
  mutable std::condition_variable FReadyChanged;
  std::mutex FThreadLock;
  std::thread FThread;
  std::atomic<std::thread::id> FLoaderThreadID{};
  mutable std::shared_mutex FItemsLock;
};

}  // namespace roamlens
