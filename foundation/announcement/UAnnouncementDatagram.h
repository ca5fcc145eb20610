#pragma once
// The services announcement datagram ("TVXSVC"): the list of services a server offers, multicast on
// every local IPv4 network, with its encoder and decoder and the tag that marks a TLS service.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UBaseTypes.h"

namespace roamlens {

inline constexpr char AnnouncementMagic[] = "TVXSVC";
inline constexpr uint8_t AnnouncementVersion = 1;
inline constexpr size_t AnnouncementHeaderSize = 9;
inline constexpr uint8_t AnnouncementPacketAnnounce = 1;
inline constexpr uint8_t AnnouncementPacketWithdraw = 2;
inline constexpr char AnnouncementGroup[] = "225.0.0.100";
inline constexpr uint16_t AnnouncementPort = 8650;
inline constexpr char SecureServiceTag[] = "@SECURE";

// One announced service.
class TAnnouncedService {
public:
  std::string Network;
  std::string Service;
  uint16_t Port = 0;
  uint8_t DataVersion = 0;
  TBytes Data;
};

// Services in order, unique by network and name (ignoring case) and unique by port. The network and
// name of a listed service stay as they were added: the list indexes them.
class TAnnouncedServicesList {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The service at `index`, or nullptr when out of range.
  TAnnouncedService* Items(int32_t index) const;
  // False, adding nothing, when a service of that network and name, or of that port, is present.
  bool Add(std::string_view network, std::string_view service, uint16_t port, uint8_t dataVersion, const TBytes& data);
  void Remove(TAnnouncedService* service);
  TAnnouncedService* LocateByName(std::string_view network, std::string_view service) const;
  TAnnouncedService* LocateByPort(uint16_t port) const;
  void Clear();

private:
  std::vector<std::unique_ptr<TAnnouncedService>> FItems;
  // The items by network and name folded as AnsiSameText folds them: a datagram of 255 services is
  // decoded without comparing every name with every other.
  std::unordered_map<std::string, TAnnouncedService*> FByName;
};

// Appends Text case-folded (as AnsiSameText compares it) to a hash key, behind its length so that
// the parts of a key cannot run into each other.
void AppendFoldedKeyPart(std::string& Key, std::string_view Text);

// Writes one datagram with every service of `list` in list order (at most 255 fit; the rest are left out).
void EncodeAnnouncement(uint8_t packetType, const TAnnouncedServicesList& list, TBytes& datagram);

// Appends the datagram's services to `list`; answers the bytes used, or 0 for a datagram that is not
// valid (complete entries read before the fault stay in `list`). `packetType` is set once more than 8
// bytes are present.
int32_t DecodeAnnouncement(const void* data, size_t len, uint8_t& packetType, TAnnouncedServicesList& list);

// "Admin" -> "Admin @SECURE".
std::string MakeSecureServiceName(std::string_view service);
bool IsSecureServiceName(std::string_view service);
// The part before the first "@", trimmed; a name without "@" comes back unchanged.
std::string ServiceNameWithoutTags(std::string_view service);

}  // namespace roamlens
