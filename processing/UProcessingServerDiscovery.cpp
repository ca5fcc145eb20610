/*
 * Parses a fixed "IP:address[:port]" text, picks announced services that match a network, service
 * name and secure flag, and admits those servers under a per-sender and a total cap. Each server
 * is keyed by its case-folded address plus port: FTaken holds the keys and FPerSender the counts
 * per folded address, and Admit and ServiceRemoved always change both together. TakeKnown and
 * ServiceAdded admit servers. A server refused for want of room raises FLeftOut and sets FWaiting,
 * and a removal that frees a slot while waiting walks the listener again. FGeneration, raised by
 * Clear, lets a walk or a removal stop once a Take or Drop callback has rebuilt the set.
 */
#include "UProcessingServerDiscovery.h"

#include <optional>
#include <string>
#include <utility>

#include "UIntegerText.h"
#include "UText.h"

namespace roamlens {

bool ParseProcessingAddressText(std::string_view Text, bool SSL, int32_t DefaultPort, int32_t DefaultSecurePort,
                                std::string& Address, int32_t& Port) {
  const std::string_view text = Trim(Text);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  if (!SameTextNoLocale(Trim(text.substr(0, colon)), "IP")) return false;
  const std::string_view rest = text.substr(colon + 1);
  const size_t next = rest.find(':');
  // With only the first colon, the whole rest is the address, so "IP:host" gives "host" with the
  // default port for SSL or plain.
  if (next == std::string_view::npos) {
    Address = std::string(Trim(rest));
    Port = SSL ? DefaultSecurePort : DefaultPort;
    return true;
  }
  // The port text is everything after the second colon, trimmed.
  const std::optional<int32_t> port = TryStrToInt(Trim(rest.substr(next + 1)));
  // A port the socket layer would narrow to another one is no port.
  if (!port || *port < 1 || *port > 65535) return false;
  Address = std::string(Trim(rest.substr(0, next)));
  Port = *port;
  return true;
}

bool ProcessingServiceWanted(const TAnnouncedServiceData& Service, std::string_view Network,
                             std::string_view ServiceName, bool SSL) {
  // All three must hold; the service name is compared with its tags removed.
  return AnsiSameText(Service.Network, Network) && AnsiSameText(Service.ServiceNameWithoutTags(), ServiceName) &&
         Service.IsSecure() == SSL;
}

std::vector<std::pair<std::string, int32_t>> AnnouncedProcessingServers(const TServicesAnnouncementClient& Listener,
                                                                        std::string_view Network,
                                                                        std::string_view ServiceName, bool SSL) {
  // One pass over the table in its order (the order GetHost counts in).
  std::vector<std::pair<std::string, int32_t>> servers;
  const int32_t count = Listener.ServiceCount();
  for (int32_t i = 0; i < count; ++i) {
    // Null entries are skipped.
    const TAnnouncedServiceData* service = Listener.Services(i);
    if (service && ProcessingServiceWanted(*service, Network, ServiceName, SSL))
      servers.emplace_back(service->Server, service->Port);
  }
  return servers;
}

namespace {

// As the clients manager tells servers apart: the address ignoring case, and the port.
std::string ServerKey(const std::string& FoldedAddress, int32_t Port) {
  // The NUL separator keeps "host1" port 23 and "host12" port 3 apart; without it both keys would
  // read "host123".
  std::string key = FoldedAddress;
  key += '\0';
  key += std::to_string(Port);
  return key;
}

}  // namespace

TProcessingServerDiscovery::TProcessingServerDiscovery(std::string AServiceName, TServerProc ATake, TServerProc ADrop)
    : ServiceName(std::move(AServiceName)), FTake(std::move(ATake)), FDrop(std::move(ADrop)) {}

void TProcessingServerDiscovery::Clear() {
  // FLeftOut is not reset, because it counts over the whole life of the object; the generation
  // bump stops any walk that is still running.
  FTaken.clear();
  FPerSender.clear();
  FWaiting = false;
  ++FGeneration;
}

void TProcessingServerDiscovery::TakeKnown(const TServicesAnnouncementClient& Listener, std::string_view Network,
                                           bool SSL) {
  Walk(Listener, Network, SSL, true);
}

void TProcessingServerDiscovery::ServiceAdded(const TAnnouncedServiceData& Service, std::string_view Network,
                                              bool SSL) {
  if (!ProcessingServiceWanted(Service, Network, ServiceName, SSL)) return;
  // Admit is true both for a server already taken and for one taken now, so a repeated
  // announcement is neither counted nor taken twice.
  if (Admit(Service.Server, Service.Port)) return;
  ++FLeftOut;
  FWaiting = true;
}

void TProcessingServerDiscovery::ServiceRemoved(const TServicesAnnouncementClient& Listener,
                                                const TAnnouncedServiceData& Service, std::string_view Network,
                                                bool SSL) {
  if (!ProcessingServiceWanted(Service, Network, ServiceName, SSL)) return;
  // The per-sender count is lowered only when the key really was taken, and its entry is erased at
  // zero so HasRoom finds no entry.
  const std::string sender = AnsiFoldCase(Service.Server);
  const bool freed = FTaken.erase(ServerKey(sender, Service.Port)) > 0;
  if (freed) {
    const auto at = FPerSender.find(sender);
    if (at != FPerSender.end() && --at->second == 0) FPerSender.erase(at);
  }
  // The generation is read before Drop, since Drop may lead to Clear; Drop runs even for a server
  // that was never taken.
  const uint64_t generation = FGeneration;
  if (FDrop) FDrop(Service.Server, Service.Port);
  // The listener has taken the service out already: the walk finds only those still announced.
  if (freed && FWaiting && generation == FGeneration) Walk(Listener, Network, SSL, false);
}

bool TProcessingServerDiscovery::HasRoom(const std::string& Sender) const {
  // The total cap is checked first: with 256 taken, every sender is refused.
  if (FTaken.size() >= static_cast<size_t>(ProcessingMaxServers)) return false;
  const auto at = FPerSender.find(Sender);
  // With the caps as set, a sender with 31 servers taken gets one more and a sender with 32 gets
  // none.
  return at == FPerSender.end() || at->second < ProcessingMaxServersPerSender;
}

bool TProcessingServerDiscovery::Admit(const std::string& Address, int32_t Port) {
  const std::string sender = AnsiFoldCase(Address);
  std::string key = ServerKey(sender, Port);
  // A duplicate is reported as taken without running Take again.
  if (FTaken.count(key) > 0) return true;
  if (!HasRoom(sender)) return false;
  // Both tables are updated before Take runs, so anything Take triggers already sees the server as
  // taken.
  FTaken.insert(std::move(key));
  ++FPerSender[sender];
  if (FTake) FTake(Address, Port);
  return true;
}

void TProcessingServerDiscovery::Walk(const TServicesAnnouncementClient& Listener, std::string_view Network, bool SSL,
                                      bool Count) {
  // Gathered first: Take may reach handlers of the client's events.
  const auto servers = AnnouncedProcessingServers(Listener, Network, ServiceName, SSL);
  // Count is false when called from ServiceRemoved, so a server already counted when it was added
  // is not counted again.
  const uint64_t generation = FGeneration;
  bool leftOut = false;
  for (const auto& [address, port] : servers) {
    if (generation != FGeneration) return;
    if (Admit(address, port)) continue;
    leftOut = true;
    if (Count) ++FLeftOut;
  }
  // FWaiting ends up true only if this walk left something out; a walk that took everything clears
  // it.
  if (generation == FGeneration) FWaiting = leftOut;
}

}  // namespace roamlens
