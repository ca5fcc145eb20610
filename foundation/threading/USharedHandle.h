#pragma once
// The delivery channel of thread-bound objects: messages posted from any thread to a handle are
// handled later, in order, on the thread that created it (through that thread's message loop).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "UExceptions.h"
#include "UMessageLoop.h"

namespace roamlens {

ROAMLENS_DECLARE_EXCEPTION(ESharedHandle, Exception);

extern const char* const KMsgHandleWrongThread;
extern const char* const KMsgMessageNotRegistered;

// One message as the handler sees it.
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

class TSharedHandle;
class TSharedHandleCore;

// True when the handler consumed the message.
using TMessageEvent = std::function<bool(TSharedHandle& Sender, TMessage& MsgRec)>;

// Private message identifiers on the creating thread's loop, with one handler.
class TSharedHandle {
public:
  // Reserves one fresh identifier for each variable and writes it there; binds to the calling thread,
  // whose loop is created when it has none yet.
  TSharedHandle(std::initializer_list<uint32_t*> AMessages, TMessageEvent AMessageHandler);
  TSharedHandle(const TSharedHandle&) = delete;
  TSharedHandle& operator=(const TSharedHandle&) = delete;
  // Releases the handle if Release was not called; never raises. Messages still on their way are
  // dropped.
  ~TSharedHandle();

  // Gives the identifiers back and stops the handler. Raises "Handle must be destroyed from the same
  // thread that has created it" on any other thread, and the handle stays.
  void Release();
  bool Released() const;

  // Raises "Message not registered" for an identifier this handle does not own; false when the post
  // fails (loop gone, quitting or full) or the handle is released.
  bool PostMessage(uint32_t Msg, uintptr_t WParam = 0, intptr_t LParam = 0);

  std::thread::id ThreadID() const { return FThreadID; }
  const TMessageLoopRef& Loop() const { return FLoop; }

private:
  const std::thread::id FThreadID;
  std::vector<uint32_t> FMessages;
  TMessageLoopRef FLoop;
  std::shared_ptr<TSharedHandleCore> FCore;
};

}  // namespace roamlens
