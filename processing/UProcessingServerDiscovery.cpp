#include "UProcessingServerDiscovery.h"

#include <optional>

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
  if (next == std::string_view::npos) {
    Address = std::string(Trim(rest));
    Port = SSL ? DefaultSecurePort : DefaultPort;
    return true;
  }
  const std::optional<int32_t> port = TryStrToInt(Trim(rest.substr(next + 1)));
  // A port the socket layer would narrow to another one is no port.
  if (!port || *port < 1 || *port > 65535) return false;
  Address = std::string(Trim(rest.substr(0, next)));
  Port = *port;
  return true;
}

bool ProcessingServiceWanted(const TAnnouncedServiceData& Service, std::string_view Network,
                             std::string_view ServiceName, bool SSL) {
  return AnsiSameText(Service.Network, Network) && AnsiSameText(Service.ServiceNameWithoutTags(), ServiceName) &&
         Service.IsSecure() == SSL;
}

std::vector<std::pair<std::string, int32_t>> AnnouncedProcessingServers(const TServicesAnnouncementClient& Listener,
                                                                        std::string_view Network,
                                                                        std::string_view ServiceName, bool SSL) {
  std::vector<std::pair<std::string, int32_t>> servers;
  const int32_t count = Listener.GetHostsCount(Network, ServiceName);
  for (int32_t i = 0; i < count; ++i) {
    const TAnnouncedServiceData* host = Listener.GetHost(Network, ServiceName, i);
    if (host && host->IsSecure() == SSL) servers.emplace_back(host->Server, host->Port);
  }
  return servers;
}

}  // namespace roamlens
