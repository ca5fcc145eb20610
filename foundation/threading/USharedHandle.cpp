#include "USharedHandle.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace roamlens {

const char* const KMsgHandleWrongThread = "Handle must be destroyed from the same thread that has created it";
const char* const KMsgMessageNotRegistered = "Message not registered";

namespace {
// Identifiers are private to their handle, so one process-wide counter serves every thread.
constexpr uint32_t KFirstMessageId = 0x8000;
std::atomic<uint32_t> g_nextMessageId{KFirstMessageId};
}  // namespace

// What posted messages hold on to: the handler stays reachable until the handle is released. The
// lock is never held while the handler runs, so posting threads never wait for a busy owner.
class TSharedHandleCore {
public:
  TSharedHandleCore(TSharedHandle& owner, TMessageEvent handler) : FOwner(&owner), FHandler(std::move(handler)) {}

  void Dispatch(TMessage msg) {
    TSharedHandle* owner;
    TMessageEvent handler;  // a copy: the handler may release the handle while it runs
    {
      std::lock_guard<std::recursive_mutex> g(FLock);
      if (FOwner == nullptr || !FHandler) return;
      owner = FOwner;
      handler = FHandler;
    }
    try {
      (void)handler(*owner, msg);
    } catch (...) {
      // A message handler never takes the loop down.
    }
  }

  void Release() {
    std::lock_guard<std::recursive_mutex> g(FLock);
    FOwner = nullptr;
    FHandler = nullptr;
  }

  bool Released() const {
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FOwner == nullptr;
  }

  // Held while posting so that a release cannot slip in between the check and the post.
  std::recursive_mutex& Lock() { return FLock; }

private:
  mutable std::recursive_mutex FLock;
  TSharedHandle* FOwner;
  TMessageEvent FHandler;
};

TSharedHandle::TSharedHandle(std::initializer_list<uint32_t*> AMessages, TMessageEvent AMessageHandler)
    : FThreadID(std::this_thread::get_id()),
      FLoop(TMessageLoop::Current().Ref()),
      FCore(std::make_shared<TSharedHandleCore>(*this, std::move(AMessageHandler))) {
  for (uint32_t* variable : AMessages) {
    const uint32_t id = g_nextMessageId.fetch_add(1, std::memory_order_relaxed);
    FMessages.push_back(id);
    if (variable != nullptr) *variable = id;
  }
}

TSharedHandle::~TSharedHandle() { FCore->Release(); }

void TSharedHandle::Release() {
  if (std::this_thread::get_id() != FThreadID) throw ESharedHandle(KMsgHandleWrongThread);
  FCore->Release();
}

bool TSharedHandle::Released() const { return FCore->Released(); }

bool TSharedHandle::PostMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  if (std::find(FMessages.begin(), FMessages.end(), Msg) == FMessages.end())
    throw ESharedHandle(KMsgMessageNotRegistered);
  std::lock_guard<std::recursive_mutex> g(FCore->Lock());
  if (FCore->Released()) return false;
  TMessage msg;
  msg.Msg = Msg;
  msg.WParam = WParam;
  msg.LParam = LParam;
  std::weak_ptr<TSharedHandleCore> core = FCore;
  return FLoop.Post([core, msg] {
    if (auto c = core.lock()) c->Dispatch(msg);
  });
}

}  // namespace roamlens
