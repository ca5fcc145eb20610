#pragma once
// The floor under an idle service's CPU share on this machine: threads that each sleep in poll (a
// socket and an eventfd, as a streaming handler does) until their next due time and then send one
// part over loopback to a reader in another process. Whatever the service spends beyond this is its
// own; the floor itself is what one thread per client costs the machine. With one thread for all
// clients (sending to each in turn once per pace) it is what the sends alone cost.

#include <cstddef>
#include <string>

namespace roamlens {

struct TWakeFloorResult {
  std::string Error;  // empty when it ran
  double CpuShare = -1;  // of one core, in %, of the sending process
};

// Clients threads (or one thread for them all), each client getting PartBytes every PaceMs, measured
// over Seconds.
TWakeFloorResult RunWakeFloor(int Clients, size_t PartBytes, int PaceMs, double Seconds, bool OneThread = false);

}  // namespace roamlens
