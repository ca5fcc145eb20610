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
// not end the thread. Concrete factories give CreateObject and call Stop() in their destructors.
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

  // Frees an object made here, never while this thread's loop runs on another thread: on the
  // thread, waiting for it; on a thread that is ending, once its loop has ended (there, without
  // waiting); after the loop has ended, at once.
  void FreeObject(std::unique_ptr<T> Obj) {
    if (!Obj) return;
    try {
      Send([&Obj] { Obj.reset(); });
      return;
    } catch (const EObjectFactory&) {
    } catch (const EMessageLoop&) {
    }
    // The send was refused or dropped unrun: the object is still here.
    {
      std::lock_guard guard(FEndingLock);
      if (!FLoopOver) {
        FEndingFrees.push_back(std::move(Obj));
        return;
      }
    }
    Obj.reset();
  }

protected:
  void LoopStarted() override {
    FExecutor = std::make_unique<TDeferredExecute>();
    // Messages taken after the terminated mark are not dispatched.
    TMessageLoop::Current().SetDispatchGate([this] { return !Terminated(); });
  }
  void LoopEnded() override {
    std::vector<std::unique_ptr<T>> ending;
    {
      std::lock_guard guard(FEndingLock);
      FLoopOver = true;
      ending.swap(FEndingFrees);
    }
    // In the order they came, before the executor their objects may have used.
    for (auto& object : ending) object.reset();
    FExecutor.reset();
  }

private:
  std::unique_ptr<TDeferredExecute> FExecutor;
  std::mutex FEndingLock;
  // Objects whose release came while the thread was ending; freed by the thread once its loop is over.
  std::vector<std::unique_ptr<T>> FEndingFrees;
  bool FLoopOver = false;
};

// Object to the factory that made it; owns neither.
template <class T, class TData>
class TObjectThreadedFactoryObjDic : public TLockableObjectDictionary<T, TObjectThreadedFactory<T, TData>> {};

// Owns its factories: removing one, clearing or freeing the list stops their threads.
template <class T, class TData>
class TObjectThreadedFactoryList : public TSimpleObjectOwnerList<TObjectThreadedFactory<T, TData>> {};

// A group of factory threads. CreateObject builds on the thread that holds the fewest objects and
// hands out a pointer it keeps the ownership of: an object leaves only through ReleaseObject, which
// frees it on its own thread. Freeing the group frees the objects still out (each on its thread),
// then stops and joins every thread.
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
    for (const auto& [object, factory] : remaining) factory->FreeObject(std::unique_ptr<T>(object));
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
    std::unique_ptr<T> made;
    target->Send([&] { made = target->CreateObject(Data); });
    if (!made) return nullptr;
    T* object = made.get();
    {
      std::lock_guard guard(FDic);
      FDic.Add(object, target);
    }
    static_cast<void>(made.release());  // the dictionary entry stands for the ownership from here on
    return object;
  }

  // Frees Obj on the thread that made it and waits (when that thread is ending: freed there once its
  // loop is over, see FreeObject); false for an object this group did not make.
  bool ReleaseObject(T* Obj) {
    TFactory* factory = nullptr;
    {
      std::lock_guard guard(FDic);
      if (Obj == nullptr || !FDic.TryGetValue(Obj, factory)) return false;
      FDic.Remove(Obj);
    }
    factory->FreeObject(std::unique_ptr<T>(Obj));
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

}  // namespace roamlens
