#pragma once
// How the client fronts of both families find their processing servers: from a fixed address text
// ("IP" ":" address [":" port]) or from the service announcements of one network.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UServicesAnnouncementClient.h"

namespace roamlens {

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

}  // namespace roamlens
