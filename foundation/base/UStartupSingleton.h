#pragma once
// The holder of one process-wide object: made by a start-up procedure (or on first use), freed by
// the matching shutdown procedure.

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace roamlens {

// Holds one process-wide object of type T.
//
// Readers take the object without a lock (Get). Making it is serialised: of two racing creators
// one makes the object and the other receives it, so none is lost or made twice, and the object is
// published only once it is complete. The holder frees what it made only when asked (Free, Replace),
// and the object is freed only after every reader has stopped: the shutdown procedures run once the
// threads that read the object have ended, and a reader never keeps the pointer beyond that. An
// object never freed lives until the process ends (the holder frees nothing when the process exits,
// so a thread still running then never reads a destroyed object).
//
// An object that its own owner makes and frees (Claim, Withdraw) is only referenced, never freed
// by the holder.
//
// The holder is initialised as a constant, so a holder at namespace scope is usable from any
// other static initialiser.
template <class T>
class TStartupSingleton {
public:
  constexpr TStartupSingleton() noexcept = default;
  TStartupSingleton(const TStartupSingleton&) = delete;
  TStartupSingleton& operator=(const TStartupSingleton&) = delete;

  // The object, or nullptr before it is made and after it is freed.
  T* Get() const noexcept { return FObject.load(std::memory_order_acquire); }

  // Makes the object with Make() (a std::unique_ptr<T>) when there is none, and returns the object
  // held. Make runs under the holder's lock: it must not make or free this same object.
  template <class TMake>
  T& CreateWith(TMake&& Make) {
    if (T* object = Get()) return *object;
    std::lock_guard guard(FLock);
    if (T* object = FObject.load(std::memory_order_relaxed)) return *object;
    std::unique_ptr<T> made = std::forward<TMake>(Make)();
    T* object = made.release();
    FOwned = true;
    FObject.store(object, std::memory_order_release);
    return *object;
  }

  // Makes the object from Args when there is none; returns the object held.
  template <class... TArgs>
  T& Create(TArgs&&... Args) {
    return CreateWith([&] { return std::make_unique<T>(std::forward<TArgs>(Args)...); });
  }

  // Holds Object in place of the current one, which is freed once the new one is published (a
  // repeated start-up rebuilding its object).
  void Replace(std::unique_ptr<T> Object) { Drop(TakeFromHolder([&] { return Object.release(); }, true)); }

  // Forgets the object and frees it when the holder made it. Called only after every reader has stopped.
  void Free() { Drop(TakeFromHolder([] { return nullptr; }, false)); }

  // Takes the object out of the holder: the caller frees it (when the order of several frees matters).
  std::unique_ptr<T> Release() {
    std::lock_guard guard(FLock);
    if (!FOwned) return nullptr;
    FOwned = false;
    return std::unique_ptr<T>(FObject.exchange(nullptr, std::memory_order_acq_rel));
  }

  // References Object, which its owner keeps and frees; false, nothing changed, while another
  // object is held.
  bool Claim(T& Object) {
    std::lock_guard guard(FLock);
    T* expected = nullptr;
    if (!FObject.compare_exchange_strong(expected, &Object, std::memory_order_acq_rel)) return false;
    FOwned = false;
    return true;
  }

  // Forgets Object when it is the one held (its owner is about to free it).
  void Withdraw(T& Object) {
    std::lock_guard guard(FLock);
    T* expected = &Object;
    FObject.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }

private:
  struct TTaken {
    T* Object;
    bool Owned;
  };

  // Publishes what Next gives in place of the current object; answers the current one.
  template <class TNext>
  TTaken TakeFromHolder(TNext&& Next, bool NextOwned) {
    std::lock_guard guard(FLock);
    TTaken taken{FObject.exchange(Next(), std::memory_order_acq_rel), FOwned};
    FOwned = NextOwned;
    return taken;
  }

  // Frees outside the lock: a destructor may wait for threads that reach this holder.
  static void Drop(TTaken Taken) {
    if (Taken.Owned) std::unique_ptr<T> freed(Taken.Object);
  }

  mutable std::mutex FLock;
  std::atomic<T*> FObject{nullptr};
  bool FOwned = false;
};

}  // namespace roamlens
