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

  // Any thread: the frame's bytes are copied; each frame posts one drain of everything queued.
  void InputVideoFrame(const TVideoFrame& VideoFrame) override {
    if (!FHome->Queue.Push(VideoFrame)) return;
    FExecutor->Execute([this] { DrainInput(); });
  }

  // Any thread: read on the driver's thread (the caller waits for it).
  TServerStatus GetOperationStatus() override {
    TServerStatus status;
    FExecutor->Execute([this, &status] { status = FHome->Client->GetOperationStatus(); }, TExecuteType::etSend);
    return status;
  }
  int32_t GetLostFramesCount() override {
    int32_t count = 0;
    FExecutor->Execute([this, &count] { count = FHome->Client->GetLostFramesCount(); }, TExecuteType::etSend);
    return count;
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
        FExecutor(std::make_unique<TDeferredExecute>()) {}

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
  uint8_t FState = ProcessingDriverState::Stopped;  // under DriverLock()
};

}  // namespace roamlens
