#pragma once
// How the client fronts of both families find their processing servers: from a fixed address text
// ("IP" ":" address [":" port]) or from the service announcements of one network.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "UServicesAnnouncementClient.h"

namespace roamlens {

// The announced servers one client takes from one sender address, and in all: well above any real
// installation, and low enough that an announcing host, or one that forges sender addresses, cannot
// make a client open a session for every service it announces.
inline constexpr int32_t ProcessingMaxServersPerSender = 32;
inline constexpr int32_t ProcessingMaxServers = 256;

// Whether Text is an address text ("IP" ":" address [":" port], blanks allowed around each part,
// "IP" in any letter case); its address and port (DefaultSecurePort with SSL, else DefaultPort, when
// none is written) when it is. A port must be a whole number from 1 to 65535. An IPv6 literal
// cannot be written: its first colon is taken for the port separator.
bool ParseProcessingAddressText(std::string_view Text, bool SSL, int32_t DefaultPort, int32_t DefaultSecurePort,
                                std::string& Address, int32_t& Port);

// Whether an announced service is a server of ServiceName (tags aside) on Network, both compared
// ignoring case, announced secure exactly when SSL is set.
bool ProcessingServiceWanted(const TAnnouncedServiceData& Service, std::string_view Network,
                             std::string_view ServiceName, bool SSL);

// The servers the listener knows for Network and ServiceName whose secure flag equals SSL, as
// (address, port), in the listener's order.
std::vector<std::pair<std::string, int32_t>> AnnouncedProcessingServers(const TServicesAnnouncementClient& Listener,
                                                                        std::string_view Network,
                                                                        std::string_view ServiceName, bool SSL);

// The announced servers of one family that a client takes: those of its network whose secure flag
// matches, at most ProcessingMaxServersPerSender from one sender address and ProcessingMaxServers in
// all. A server left out is counted, and taken once room frees while it is still announced. Lives on
// the thread of the client and its listener.
class TProcessingServerDiscovery {
public:
  using TServerProc = std::function<void(const std::string& Address, int32_t Port)>;

  // Take hands a server to the client's manager, Drop takes one away.
  TProcessingServerDiscovery(std::string AServiceName, TServerProc ATake, TServerProc ADrop);
  TProcessingServerDiscovery(const TProcessingServerDiscovery&) = delete;
  TProcessingServerDiscovery& operator=(const TProcessingServerDiscovery&) = delete;

  // Forgets every server taken: the client has dropped them all.
  void Clear();
  // Takes the wanted servers the listener knows, in its order, while there is room.
  void TakeKnown(const TServicesAnnouncementClient& Listener, std::string_view Network, bool SSL);
  // The listener's events, while the client looks for announced servers.
  void ServiceAdded(const TAnnouncedServiceData& Service, std::string_view Network, bool SSL);
  void ServiceRemoved(const TServicesAnnouncementClient& Listener, const TAnnouncedServiceData& Service,
                      std::string_view Network, bool SSL);

  const std::string ServiceName;
  int32_t TakenCount() const { return static_cast<int32_t>(FTaken.size()); }
  // Wanted servers left out for want of room, since the client was made; a server left out at each
  // rebuild of the server set counts each time.
  uint64_t LeftOutCount() const { return FLeftOut; }

private:
  // Whether the server is taken now: already, or newly when there is room (Take runs then).
  bool Admit(const std::string& Address, int32_t Port);
  bool HasRoom(const std::string& Sender) const;
  // Takes the wanted servers not yet taken while there is room; counts those left out when Count is set.
  void Walk(const TServicesAnnouncementClient& Listener, std::string_view Network, bool SSL, bool Count);

  TServerProc FTake;
  TServerProc FDrop;
  // Folded address and port of each server taken.
  std::unordered_set<std::string> FTaken;
  // Servers taken per folded sender address.
  std::unordered_map<std::string, int32_t> FPerSender;
  uint64_t FLeftOut = 0;
  // A wanted server was left out and may still be announced: freed room is worth a look.
  bool FWaiting = false;
  // Changes at each Clear: a walk stops when a handler of Take rebuilt the server set meanwhile.
  uint64_t FGeneration = 0;
};

}  // namespace roamlens
