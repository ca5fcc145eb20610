#pragma once
// The io_context under a thread's message loop, for sockets and timers that live on that thread.
// Included by .cpp files only: it brings in asio.

#include <asio/io_context.hpp>

#include "UMessageLoop.h"

namespace roamlens {

// Handlers of I/O objects created on this context run on the loop's owner thread, in the loop's Run,
// ProcessPending or RunUntil. Such objects must be destroyed on the owner thread before the loop.
asio::io_context& LoopContext(TMessageLoop& loop);

}  // namespace roamlens
