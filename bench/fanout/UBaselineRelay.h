#pragma once
// The fan-out benchmark's baseline: the least a relay must do to move device frames to viewers over
// loopback sockets. It takes device logins and frames on a stream port and answers GetStream requests
// on an HTTP port with the same multipart parts as the service. A few threads hold every connection
// on epoll sets; each frame is made into one part that every thread writes to its viewers of that
// device without blocking.

#include <cstdint>
#include <memory>
#include <string>

namespace roamlens {

class TBaselineRelay {
public:
  TBaselineRelay();
  ~TBaselineRelay();
  TBaselineRelay(const TBaselineRelay&) = delete;
  TBaselineRelay& operator=(const TBaselineRelay&) = delete;

  // Listens on 127.0.0.1 (ports chosen by the system) and serves on `Threads` threads of its own.
  bool Start(std::string& Error, int Threads);
  uint16_t StreamPort() const;
  uint16_t HttpPort() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Runs a relay in a process of its own: forks, starts the relay in the child, which serves until it
// is killed (or its parent ends), and answers the child's pid and ports; -1 on failure. Call it before
// the calling process starts any thread.
pid_t StartBaselineRelayProcess(uint16_t& StreamPort, uint16_t& HttpPort, std::string& Error, int Threads);

}  // namespace roamlens
