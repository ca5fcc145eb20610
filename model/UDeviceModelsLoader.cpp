/*
 * Makes a catalogue's lookups wait until a loader on its own thread has finished. Start clears the
 * ready flag and runs the loader, and MarkReady always runs at the end, whether the loader
 * returns, throws or the thread cannot be created. Lookups call CheckReady or WaitReady, and the
 * destructor joins through WaitFor.
 */
#include "UDeviceModelsLoader.h"

#include <utility>

namespace roamlens {

bool TDeviceModelsLoader::Start(TLoadProc Load) {
  std::lock_guard guard(FThreadLock);
  if (FThread.joinable()) return false;
  {
    std::lock_guard ready(FReadyLock);
    FReady.store(false, std::memory_order_release);
  }
  try {
    FThread = std::thread([this, load = std::move(Load)] {
      // Recorded first thing so that lookups the loader makes itself pass through CheckReady
      // instead of waiting for their own thread.
      FLoaderThreadID.store(std::this_thread::get_id(), std::memory_order_release);
      try {
        if (load) load();
      } catch (...) {
        // A loader that fails still ends the wait of every lookup.
      }
      MarkReady();
    });
  } catch (...) {
    MarkReady();  // no thread: nothing will mark it later
    throw;
  }
  return true;
}

void TDeviceModelsLoader::WaitFor() {
  std::lock_guard guard(FThreadLock);
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TDeviceModelsLoader::CheckReady() const {
  if (Ready() || FLoaderThreadID.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
  std::unique_lock lock(FReadyLock);
  FReadyChanged.wait(lock, [this] { return Ready(); });
}

bool TDeviceModelsLoader::WaitReady(std::chrono::milliseconds Limit) const {
  if (Ready() || FLoaderThreadID.load(std::memory_order_acquire) == std::this_thread::get_id()) return true;
  std::unique_lock lock(FReadyLock);
  return FReadyChanged.wait_for(lock, Limit, [this] { return Ready(); });
}

void TDeviceModelsLoader::MarkReady() {
  {
    // Storing under the lock that waiters hold means a waiter that has just seen false cannot miss
    // the notify that follows.
    std::lock_guard ready(FReadyLock);
    FReady.store(true, std::memory_order_release);
  }
  FReadyChanged.notify_all();
}

}  // namespace roamlens
