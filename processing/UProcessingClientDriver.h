#pragma once
// The built-in driver of a processing-server family, over the family's traits: it feeds the
// family's client stack, which lives on the thread that builds the driver (a factory thread), with
// the camera's frames and reports the client's server as its status. Frames, Start and Stop come
// from any thread: frames wait in a locked queue and every call into the client is posted to the
// driver's executor, so the client's sockets and timers are made and used on its own thread only.
// The state and the status share the driver's lock, so that a server change handled on the driver's
// thread never undoes a Stop.
//
// A driver may be freed from its own status event, which the client raises from deep inside its own
// handlers: the client is then freed by the loop once those handlers have returned.
//
// TTraits gives TBase (the family's driver base), TClient (the family's client) and
// InputFrame(TClient&, const TVideoFrame&).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "UDeferredExecute.h"
#include "UMessageLoop.h"
#include "UProcessingDriver.h"
#include "UTraducao.h"

namespace roamlens {

// How long a status read from another thread waits for the driver's thread before it answers the
// value read last: a thread whose loop has ended, or that is held, never answers.
inline constexpr uint32_t ProcessingDriverReadTimeout = 2000;

namespace ProcessingDriverState {
constexpr uint8_t Stopped = 0;
constexpr uint8_t SearchingServer = 1;
constexpr uint8_t Processing = 2;
}  // namespace ProcessingDriverState

template <class TTraits>
class TProcessingClientDriver : public TTraits::TBase {
  using TBase = typename TTraits::TBase;
  using TClient = typename TTraits::TClient;
  using TServerStatus = decltype(std::declval<const TClient&>().GetOperationStatus());

public:
  // State searching and the searching status at once; the client is activated on its thread.
  void Start() override {
    bool changed;
    {
      std::lock_guard guard(this->DriverLock());
      TBase::Start();
      changed = this->SetStatusLocked(ProcessingDriverStatus::Connection,
                                      GetTranslatedText(this->Texts().SearchingServer));
      FState = ProcessingDriverState::SearchingServer;
    }
    // Queued once the state says so: a server found at once is not ignored as if still stopped.
    PostToClient([](TClient& Client) { Client.SetActive(true); });
    if (changed) this->DoStatusChanged();
  }

  void Stop() override {
    PostToClient([](TClient& Client) { Client.SetActive(false); });
    bool changed;
    {
      std::lock_guard guard(this->DriverLock());
      FState = ProcessingDriverState::Stopped;
      this->SetStartedLocked(false);
      changed = this->SetStatusLocked(ProcessingDriverStatus::Idle, "");
    }
    if (changed) this->DoStatusChanged();
  }

  // Any thread: the frame's bytes are copied; each accepted frame posts one drain of everything
  // queued. The queue is capped (see TDriverFrameQueue).
  void InputVideoFrame(const TVideoFrame& VideoFrame) override {
    if (!FHome->Queue.Push(VideoFrame)) return;
    FExecutor->Execute([this] { DrainInput(); });
  }
  // Any thread: the frames the input queue dropped while the driver's thread fell behind (the
  // client's lost frames are another count).
  uint64_t DroppedInputFrames() { return FHome->Queue.DroppedFrames(); }

  // Any thread: read on the driver's thread; the value read last when that thread does not answer
  // within the read timeout or drops the read.
  TServerStatus GetOperationStatus() override {
    return ReadOnDriverThread(&TLastReads::Status, [](TClient& Client) { return Client.GetOperationStatus(); });
  }
  int32_t GetLostFramesCount() override {
    return ReadOnDriverThread(&TLastReads::LostFrames, [](TClient& Client) { return Client.GetLostFramesCount(); });
  }

  // Exactly while a server is looked for.
  bool TimedOut() override {
    std::lock_guard guard(this->DriverLock());
    return FState == ProcessingDriverState::SearchingServer;
  }
  uint32_t TimedOutTime() override { return 0; }

  uint8_t State() const {
    std::lock_guard guard(this->DriverLock());
    return FState;
  }
  // The client and the executor, for the driver's own thread.
  TClient& Client() { return *FHome->Client; }
  TDeferredExecute& Executor() { return *FExecutor; }

protected:
  template <class... TArgs>
  explicit TProcessingClientDriver(TArgs&&... Args)
      : TBase(std::forward<TArgs>(Args)...), FHome(std::make_shared<THome>()),
        FExecutor(std::make_unique<TDeferredExecute>()), FReads(std::make_shared<TLastReads>()) {}

  // On the driver's thread. The executor goes first, so that no queued work runs against what
  // follows; a client whose handler is running is handed to the loop.
  ~TProcessingClientDriver() override {
    FExecutor.reset();
    FHome->Alive = false;
    if (FHome->Depth == 0) return;
    // Freed by the loop (or when the loop drops the procedure unrun), after the handlers returned.
    std::shared_ptr<THome> home = std::move(FHome);
    if (TMessageLoop* loop = TMessageLoop::CurrentOrNull()) loop->Post([home] {});
  }

  // Takes the client, and what it refers to (freed after it); follows its server and connection
  // status. Called once by the family's constructor.
  void AttachClient(std::unique_ptr<TClient> AClient, std::shared_ptr<void> Keep = {}) {
    FHome->Keep = std::move(Keep);
    FHome->Client = std::move(AClient);
    FHome->Client->OnServerChanged = FromClient([this](TClient*) { HandleServerChanged(); });
    FHome->Client->OnConnectionStatusChanged = FromClient([this](TClient*) { HandleConnectionStatusChanged(); });
  }

  // Wraps a handler of a client event: it runs only while the driver lives, and a driver freed by
  // it leaves its client to the loop.
  template <class Body>
  auto FromClient(Body Handler) {
    THome* home = FHome.get();
    return [home, Handler = std::move(Handler)](auto&&... Args) {
      if (!home->Alive) return;
      const TDepth inside(*home);
      Handler(std::forward<decltype(Args)>(Args)...);
    };
  }

  // Queues a call into the client on the driver's thread.
  template <class Proc>
  void PostToClient(Proc Call) {
    FExecutor->Execute([this, Call = std::move(Call)] {
      THome& home = *FHome;
      const TDepth inside(home);
      Call(*home.Client);
    });
  }

  // How long the status reads wait (ProcessingDriverReadTimeout unless changed).
  void SetReadTimeout(uint32_t Milliseconds) { FReadTimeout = Milliseconds; }

private:
  // The client with what it needs, kept apart from the driver so that it can outlive it.
  struct THome {
    std::shared_ptr<void> Keep;  // declared before the client: freed after it
    std::unique_ptr<TClient> Client;
    TDriverFrameQueue Queue;
    int32_t Depth = 0;
    bool Alive = true;
  };
  struct TDepth {
    explicit TDepth(THome& AHome) : Home(AHome) { ++Home.Depth; }
    ~TDepth() { --Home.Depth; }
    THome& Home;
  };

  // The values the status reads took last. Shared with the reads under way, which may outlive the
  // driver when it is freed while they wait.
  struct TLastReads {
    std::mutex Lock;
    TServerStatus Status;
    int32_t LostFrames = 0;
  };
  // Where a read waits: finished once its procedure is gone, whether it ran or was dropped unrun.
  struct TReadWait {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
  };
  struct TReadDone {
    explicit TReadDone(std::shared_ptr<TReadWait> AWait) : Wait(std::move(AWait)) {}
    TReadDone(const TReadDone&) = delete;
    TReadDone& operator=(const TReadDone&) = delete;
    ~TReadDone() {
      std::lock_guard guard(Wait->Lock);
      Wait->Done = true;
      Wait->Finished.notify_all();
    }
    std::shared_ptr<TReadWait> Wait;
  };

  // Runs Read on the driver's thread (at once when called there) and keeps its value as the last
  // one; answers the last value once the read is done or the timeout has passed. Never raises what
  // the executor reports of a dropped procedure.
  template <class TValue, class TRead>
  TValue ReadOnDriverThread(TValue TLastReads::*Last, TRead Read) {
    const std::shared_ptr<TLastReads> reads = FReads;
    const auto wait = std::make_shared<TReadWait>();
    {
      auto done = std::make_shared<TReadDone>(wait);
      const TExecuteType type = FExecutor->IsOwnerThread() ? TExecuteType::etSend : TExecuteType::etPost;
      FExecutor->Execute(
          [this, reads, Last, Read, done = std::move(done)] {
            TValue value = Read(*FHome->Client);
            std::lock_guard guard(reads->Lock);
            (*reads).*Last = std::move(value);
          },
          type);
    }
    {
      std::unique_lock lock(wait->Lock);
      wait->Finished.wait_for(lock, std::chrono::milliseconds(FReadTimeout.load()), [&] { return wait->Done; });
    }
    std::lock_guard guard(reads->Lock);
    return (*reads).*Last;
  }

  void HandleServerChanged() {
    const bool processing = !FHome->Client->GetOperationStatus().Address.empty();
    bool changed = false;
    {
      std::lock_guard guard(this->DriverLock());
      // A change that comes after Stop finds nothing to report.
      if (FState == ProcessingDriverState::Stopped) return;
      if (processing) {
        changed = this->SetStatusLocked(ProcessingDriverStatus::Data, GetTranslatedText(this->Texts().Processing));
        FState = ProcessingDriverState::Processing;
      } else {
        changed = this->SetStatusLocked(ProcessingDriverStatus::Connection, SearchingMessage());
        FState = ProcessingDriverState::SearchingServer;
      }
    }
    if (changed) this->DoStatusChanged();
  }

  void HandleConnectionStatusChanged() {
    const std::string message = SearchingMessage();
    bool changed = false;
    {
      std::lock_guard guard(this->DriverLock());
      // Only the search is told about: a processing or stopped driver keeps its status.
      if (FState != ProcessingDriverState::SearchingServer) return;
      changed = this->SetStatusLocked(ProcessingDriverStatus::Connection, message);
    }
    if (changed) this->DoStatusChanged();
  }

  // The connection status while a server is looked for: the client's reason when it has one.
  std::string SearchingMessage() const {
    // What keeps the servers from being reached says more than that one is looked for.
    const std::string& blocked = FHome->Client->ConnectionStatus();
    return blocked.empty() ? GetTranslatedText(this->Texts().SearchingServer) : blocked;
  }

  void DrainInput() {
    THome& home = *FHome;
    const TDepth inside(home);
    home.Queue.Drain([&home](const TVideoFrame& Frame) {
      if (home.Alive) TTraits::InputFrame(*home.Client, Frame);
    });
  }

  std::shared_ptr<THome> FHome;
  std::unique_ptr<TDeferredExecute> FExecutor;
  const std::shared_ptr<TLastReads> FReads;
  std::atomic<uint32_t> FReadTimeout{ProcessingDriverReadTimeout};
  uint8_t FState = ProcessingDriverState::Stopped;  // under DriverLock()
};

}  // namespace roamlens
