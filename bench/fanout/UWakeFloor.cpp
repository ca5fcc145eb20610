/*
 * Measures the CPU share of a process whose threads wake on a fixed pace and send one small part
 * over loopback. A forked child connects the clients and drains them. This process accepts each
 * connection and sends, either from one thread per socket or from one thread that loops over all
 * sockets. Teardown sets the shared stop flag and shuts the sockets down before joining, so that
 * senders blocked in a send return. The share is this process's scheduler-counted time over a
 * timed window, which starts after a two-second settling delay.
 */
#include "UWakeFloor.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "UFanoutWire.h"
#include "UProcessStats.h"

namespace roamlens {

TWakeFloorResult RunWakeFloor(int Clients, size_t PartBytes, int PaceMs, double Seconds, bool OneThread) {
  TWakeFloorResult result;
  uint16_t port = 0;
  const int listener = ListenLoopback(port);
  if (listener < 0) {
    result.Error = "cannot listen on 127.0.0.1";
    return result;
  }
  // The readers live in a process of their own, so that only the senders' CPU time is counted.
  const pid_t readers = ::fork();
  if (readers < 0) {
    ::close(listener);
    result.Error = "cannot fork the readers";
    return result;
  }
  if (readers == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<std::thread> threads;
    for (int i = 0; i < Clients; ++i) {
      threads.emplace_back([port] {
        std::string error;
        const int s = ConnectTcp("127.0.0.1", port, error);
        if (s < 0) return;
        char chunk[16384];
        while (::recv(s, chunk, sizeof(chunk), 0) > 0) {
        }
      });
    }
    for (std::thread& t : threads) t.join();
    ::_exit(0);
  }
  std::atomic<bool> stop{false};
  std::vector<int> sockets;
  std::vector<std::thread> senders;
  // One part buffer, filled with 'x', is shared read-only by every sender.
  const std::vector<char> part(PartBytes, 'x');
  for (int i = 0; i < Clients; ++i) {
    const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) break;
    sockets.push_back(s);
    if (OneThread) continue;
    senders.emplace_back([s, &stop, &part, PaceMs] {
      const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      while (!stop.load()) {
        // Nothing writes the eventfd here, so each wake comes from the PaceMs timeout or from a
        // hangup on the socket, as in a handler waiting for its next due time.
        pollfd watched[2] = {{s, POLLRDHUP, 0}, {wake, POLLIN, 0}};
        ::poll(watched, 2, PaceMs);
        if (!SendAll(s, part.data(), part.size())) break;
      }
      ::close(wake);
    });
  }
  if (OneThread) {
    senders.emplace_back([&sockets, &stop, &part, PaceMs] {
      const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      while (!stop.load()) {
        pollfd watched{wake, POLLIN, 0};
        ::poll(&watched, 1, PaceMs);
        for (int s : sockets) {
          // The stop flag is checked before each send, so a long socket list stops promptly once
          // the window has closed.
          if (!stop.load()) SendAll(s, part.data(), part.size());
        }
      }
      ::close(wake);
    });
  }
  // Two seconds let every connection and thread settle before the counters are first read.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpu0 = ProcessScheduledSeconds(::getpid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  const double cpu1 = ProcessScheduledSeconds(::getpid());
  const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  // Shutting the sockets down makes any sender blocked in SendAll fail and leave its loop, so the
  // joins below cannot hang.
  for (int s : sockets) ::shutdown(s, SHUT_RDWR);
  for (std::thread& t : senders) t.join();
  for (int s : sockets) ::close(s);
  ::close(listener);
  ::kill(readers, SIGKILL);
  ::waitpid(readers, nullptr, 0);
  // The bench's own other threads are idle meanwhile; their share is part of the figure.
  result.CpuShare = cpu0 >= 0 && cpu1 >= 0 ? 100.0 * (cpu1 - cpu0) / window : -1;
  return result;
}

}  // namespace roamlens
