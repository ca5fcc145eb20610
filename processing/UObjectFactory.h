#pragma once
// Worker threads that build objects and give them a home: an object made by a factory lives on that
// factory's thread, whose message loop runs the object's sockets, shared timers and deferred
// procedures. A multi-threaded factory spreads its objects over several such threads and frees each
// one on the thread that made it, never beside that thread's loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "UDeferredExecute.h"
#include "UExceptions.h"
#include "UMessageLoop.h"
#include "USimpleLists.h"
#include "UThreads.h"

namespace roamlens {

ROAMLENS_DECLARE_EXCEPTION(EObjectFactory, Exception);

extern const char* const KMsgNoFactoryThreads;  // "No factory threads"
extern const char* const KMsgFactoryEnding;     // "Factory thread is ending"

// One worker thread with its loop and its executor. The loop and the executor exist once the
// constructor returns. Freeing it marks it terminated, stops its loop and waits for the thread;
// whatever is still queued then is taken off the loop without running. A procedure that raises does
// not end the thread. The objects it holds (see Hold) are freed on the thread, at the latest when its
// loop has stopped and while that loop and the executor still stand. Concrete factories give
// CreateObject and call Stop() in their destructors.
template <class T, class TData>
class TObjectThreadedFactory : public TMessageLoopThread {
public:
  TObjectThreadedFactory(std::string DebugName, TThreadPriority ThreadPriority = TThreadPriority::tpNormal)
      : TMessageLoopThread(std::move(DebugName), ThreadPriority) {
    StartLoop();
  }
  ~TObjectThreadedFactory() override { Stop(); }

  // Builds an object from the creation data; called on this factory's thread. nullptr: none made.
  virtual std::unique_ptr<T> CreateObject(const TData& Data) = 0;

  // The thread's executor: queue work from any thread with Executor().Execute.
  TDeferredExecute& Executor() const { return *FExecutor; }
  bool IsFactoryThread() const { return Loop().IsOwnerThread(); }

  // Queues Proc on the thread; false once the thread is ending.
  bool Post(std::function<void()> Proc) const { return !Terminated() && Loop().Post(std::move(Proc)); }
  // Runs Proc on the thread and waits for it (at once when called there). Proc's exception reaches
  // the caller; EObjectFactory or EMessageLoop when the thread ends before Proc ran.
  void Send(std::function<void()> Proc) const {
    if (Terminated() && !IsFactoryThread()) throw EObjectFactory(KMsgFactoryEnding);
    Loop().Send(std::move(Proc));
  }

  // Keeps an object made here until FreeObject or the end of the thread's loop; Obj itself.
  T* Hold(std::unique_ptr<T> Obj) {
    T* object = Obj.get();
    if (!object) return nullptr;
    std::lock_guard guard(FObjectsLock);
    FObjects.push_back(std::move(Obj));
    return object;
  }

  // Frees an object held here, on the thread, and waits for it (at once when called there). On a
  // thread that is ending, the object is left for the thread to free once its loop has stopped, and
  // this returns without waiting. An object the thread no longer holds (freed when its loop ended)
  // is left alone.
  void FreeObject(T* Obj) {
    if (!Obj) return;
    try {
      Send([this, Obj] {
        std::unique_ptr<T> doomed = Take(Obj);
        doomed.reset();
      });
    } catch (const EObjectFactory&) {
    } catch (const EMessageLoop&) {
    }
  }

protected:
  void LoopStarted() override {
    FExecutor = std::make_unique<TDeferredExecute>();
    // Messages taken after the terminated mark are not dispatched.
    TMessageLoop::Current().SetDispatchGate([this] { return !Terminated(); });
  }
  void LoopEnded() override {
    std::vector<std::unique_ptr<T>> remaining;
    {
      std::lock_guard guard(FObjectsLock);
      remaining.swap(FObjects);
    }
    // In the order they were made, while the loop their sockets live on still stands and before the
    // executor they may have used.
    for (auto& object : remaining) object.reset();
    FExecutor.reset();
  }

private:
  std::unique_ptr<T> Take(T* Obj) {
    std::lock_guard guard(FObjectsLock);
    for (auto it = FObjects.begin(); it != FObjects.end(); ++it) {
      if (it->get() == Obj) {
        std::unique_ptr<T> taken = std::move(*it);
        FObjects.erase(it);
        return taken;
      }
    }
    return nullptr;
  }

  std::unique_ptr<TDeferredExecute> FExecutor;
  std::mutex FObjectsLock;
  std::vector<std::unique_ptr<T>> FObjects;
};

// Object to the factory that made it; owns neither.
template <class T, class TData>
class TObjectThreadedFactoryObjDic : public TLockableObjectDictionary<T, TObjectThreadedFactory<T, TData>> {};

// Owns its factories: removing one, clearing or freeing the list stops their threads.
template <class T, class TData>
class TObjectThreadedFactoryList : public TSimpleObjectOwnerList<TObjectThreadedFactory<T, TData>> {};

// A group of factory threads. CreateObject builds on the thread that holds the fewest objects and
// hands out a pointer whose object that thread holds: it leaves through ReleaseObject, which frees it
// on its own thread, or with its thread, which frees what is still out when its loop ends. Freeing
// the group frees the objects still out (each on its thread), then stops and joins every thread.
template <class T, class TData>
class TObjectMultiThreadedFactory {
public:
  using TFactory = TObjectThreadedFactory<T, TData>;

  TObjectMultiThreadedFactory() = default;
  // Takes the factories over, in the given order.
  explicit TObjectMultiThreadedFactory(std::vector<std::unique_ptr<TFactory>> Factories) {
    for (auto& factory : Factories)
      if (factory) FList.Add(std::move(factory));
  }
  TObjectMultiThreadedFactory(const TObjectMultiThreadedFactory&) = delete;
  TObjectMultiThreadedFactory& operator=(const TObjectMultiThreadedFactory&) = delete;
  ~TObjectMultiThreadedFactory() {
    std::vector<std::pair<T*, TFactory*>> remaining;
    {
      std::lock_guard guard(FDic);
      for (const auto& pair : FDic) remaining.emplace_back(pair.first, pair.second);
      FDic.Clear();
    }
    for (const auto& [object, factory] : remaining) factory->FreeObject(object);
    FList.Clear();
  }

  int32_t FactoryCount() const { return FList.Count(); }
  TFactory* Factory(int32_t Index) const { return FList.Object(Index); }
  int32_t ObjectCount() const {
    std::lock_guard guard(FDic);
    return FDic.Count();
  }
  // The factory that made Obj, or nullptr.
  TFactory* FactoryOf(const T* Obj) const {
    std::lock_guard guard(FDic);
    TFactory* factory = nullptr;
    return FDic.TryGetValue(Obj, factory) ? factory : nullptr;
  }

  // Builds the object on the least loaded thread (the first of equals) and waits for it. nullptr when
  // the factory made none; what CreateObject raises reaches the caller; EObjectFactory without threads.
  T* CreateObject(const TData& Data) {
    TFactory* target = LeastLoaded();
    T* object = nullptr;
    target->Send([&] { object = target->Hold(target->CreateObject(Data)); });
    if (!object) return nullptr;
    std::lock_guard guard(FDic);
    // An entry left by an object its ended thread freed may name the same address.
    FDic.AddOrSetValue(object, target);
    return object;
  }

  // Frees Obj on the thread that made it and waits (when that thread is ending: freed there once its
  // loop is over; when it has ended: already freed, see FreeObject); false for an object this group
  // did not make.
  bool ReleaseObject(T* Obj) {
    TFactory* factory = nullptr;
    {
      std::lock_guard guard(FDic);
      if (Obj == nullptr || !FDic.TryGetValue(Obj, factory)) return false;
      FDic.Remove(Obj);
    }
    factory->FreeObject(Obj);
    return true;
  }

private:
  TFactory* LeastLoaded() const {
    if (FList.Count() == 0) throw EObjectFactory(KMsgNoFactoryThreads);
    std::lock_guard guard(FDic);
    std::vector<int32_t> counts(static_cast<size_t>(FList.Count()), 0);
    for (const auto& pair : FDic) {
      const int32_t index = FList.IndexOf(pair.second);
      if (index >= 0) ++counts[static_cast<size_t>(index)];
    }
    int32_t best = 0;
    for (int32_t i = 1; i < FList.Count(); ++i)
      if (counts[static_cast<size_t>(i)] < counts[static_cast<size_t>(best)]) best = i;
    return FList.Object(best);
  }

  mutable TObjectThreadedFactoryObjDic<T, TData> FDic;
  TObjectThreadedFactoryList<T, TData> FList;
};

// Thread counts of a family of driver factories (a setting read at library start): at least 1, at
// most the cap.
inline constexpr int32_t FactoryThreadsDefault = 4;
inline constexpr int32_t FactoryThreadsMax = 64;
int32_t ClampFactoryThreads(int32_t Value);

// A multi-threaded factory of Count (clamped) threads of class TThreadFactory, each under DebugName,
// in creation order.
template <class TMulti, class TThreadFactory>
std::unique_ptr<TMulti> BuildMultiThreadedFactory(int32_t Count, const char* DebugName,
                                                  TThreadPriority Priority = TThreadPriority::tpNormal) {
  std::vector<std::unique_ptr<typename TMulti::TFactory>> factories;
  for (int32_t i = 0; i < ClampFactoryThreads(Count); ++i)
    factories.push_back(std::make_unique<TThreadFactory>(DebugName, Priority));
  return std::make_unique<TMulti>(std::move(factories));
}

}  // namespace roamlens
