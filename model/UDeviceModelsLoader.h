#pragma once
// The loading state that the device model catalogues share. A catalogue is meant to be filled once
// by a loader on a thread of its own; lookups that come while it runs wait for it (on a condition,
// not by polling). A catalogue for which no loader was started is ready from its creation: nothing
// in this system loads one, and a lookup must never wait for a load that will not come.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace roamlens {

class TDeviceModelsLoader {
public:
  using TLoadProc = std::function<void()>;

  TDeviceModelsLoader() = default;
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

  // Guards the catalogue's lists: shared for lookups, exclusive for adds.
  std::shared_mutex& ItemsLock() const { return FItemsLock; }

private:
  void MarkReady();

  std::atomic<bool> FReady{true};
  mutable std::mutex FReadyLock;
  mutable std::condition_variable FReadyChanged;
  std::mutex FThreadLock;
  std::thread FThread;
  std::atomic<std::thread::id> FLoaderThreadID{};
  mutable std::shared_mutex FItemsLock;
};

// The process-wide instance of a catalogue: none until the start-up's create procedure makes it.
template <class T>
class TDeviceModelsCatalogueInstance {
public:
  TDeviceModelsCatalogueInstance() = delete;

  static T* Get() {
    TState& state = State();
    std::lock_guard guard(state.Lock);
    return state.Instance.get();
  }
  static void Create() {
    TState& state = State();
    std::lock_guard guard(state.Lock);
    if (!state.Instance) state.Instance = std::make_unique<T>();
  }
  // The catalogue is freed outside the lock (its destructor may wait for a loader).
  static void Destroy() {
    std::unique_ptr<T> released;
    TState& state = State();
    std::lock_guard guard(state.Lock);
    released = std::move(state.Instance);
  }

private:
  struct TState {
    std::mutex Lock;
    std::unique_ptr<T> Instance;
  };
  static TState& State() {
    static TState state;
    return state;
  }
};

}  // namespace roamlens
