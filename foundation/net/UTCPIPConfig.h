#pragma once
// The process-wide TCP/IP tuning values that the socket layer, the socket start-up and the port
// pools read, and the floating-point guard that native library loading runs under.

#include <cstdint>

#include "UThreads.h"

namespace roamlens {

// Fixed TCP/IP tuning values; created once with the defaults and never changed afterwards.
class TTCPIPConfig {
public:
  int32_t SocketThreads = 2;
  TThreadPriority SocketThreadPriority = TThreadPriority::tpNormal;
  int32_t PoolWorkerThreads = 1;
  TThreadPriority PoolThreadPriority = TThreadPriority::tpTimeCritical;
  // False: Nagle's algorithm is switched off (TCP_NODELAY) on every connecting and accepted socket.
  bool DisableNoDelay = false;
  int32_t UDPPortRangeInitial = 3000;
  int32_t UDPPortRangeFinal = 5000;
  int32_t TCPPortRangeInitial = 3000;
  int32_t TCPPortRangeFinal = 5000;
};

// The one instance, created on first use.
const TTCPIPConfig& TCPIPConfig();

// Masks every floating-point exception (x87 control word 0x133F: extended precision, round to
// nearest) for a native library's loading; RestoreFPUControlWord puts the process default back.
void MaskFPUExceptions();
void RestoreFPUControlWord();

}  // namespace roamlens
