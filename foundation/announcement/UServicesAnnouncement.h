#pragma once
// The services announcer and the announcement settings that announcers and listeners share.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "UAnnouncementDatagram.h"
#include "UBaseTypes.h"
#include "UTimers.h"

namespace roamlens {

class TUDPSocket;

inline constexpr char ServicesAnnouncementKey[] = "Software\\Telvaris\\Global\\ServicesAnnouncement";
inline constexpr char AnnouncementIntervalValueName[] = "AnnouncementInterval";
inline constexpr char AnnouncementTimeoutValueName[] = "AnnouncementTimeout";
inline constexpr char AnnouncementActivateValueName[] = "Activate";

inline constexpr int32_t DefaultAnnouncementInterval = 5000;
inline constexpr int32_t MinAnnouncementInterval = 1000;
inline constexpr int32_t DefaultAnnouncementTimeout = 600000;
inline constexpr int32_t MinAnnouncementTimeout = 10000;

// Milliseconds between two announcements (also the listeners' expiry check period).
int32_t AnnouncementInterval();
// Milliseconds after which a listener forgets a service it has not heard of.
int32_t AnnouncementTimeout();
// Reads both values from the registry, raising each to its floor. The start-up procedure of the module.
void ReadServicesAnnouncementSettings();
// Puts ReadServicesAnnouncementSettings on the library start-up list.
void RegisterServicesAnnouncementStartup();

// Announces a list of services by multicast from every local IPv4 address, once at start and then
// every interval, and announces the withdrawal of a service that is removed while active. Lives on a
// thread that runs a message loop; every call comes from that thread.
class TServicesAnnouncementServer {
public:
  // Inactive, with one socket per local IPv4 address and a disabled timer driven by Engine (default:
  // the process-wide engine). The interval is AnnouncementInterval() as it stands now.
  explicit TServicesAnnouncementServer(TSharedTimerEngine* Engine = nullptr);
  // Stops without announcing any withdrawal.
  ~TServicesAnnouncementServer();
  TServicesAnnouncementServer(const TServicesAnnouncementServer&) = delete;
  TServicesAnnouncementServer& operator=(const TServicesAnnouncementServer&) = delete;

  // False, adding nothing, for a duplicate network and name or a duplicate port. The new service goes
  // out with the next announcement.
  bool AddService(std::string_view Network, std::string_view Service, uint16_t Port, uint8_t DataVersion = 0,
                  const TBytes& Data = {});
  // Announces the withdrawal of that one service (when active), then removes it.
  void RemoveService(TAnnouncedService* Service);
  // RemoveService for every service, the last first.
  void ClearServices();
  // Nothing when already active or when the "Activate" setting is false; else announces at once and
  // then every interval.
  void StartAnnouncement();
  void StopAnnouncement();

  bool Active() const { return FActive; }
  const TAnnouncedServicesList& Services() const { return FServices; }
  int32_t Interval() const { return FInterval; }
  size_t SocketCount() const { return FSockets.size(); }

private:
  void CreateSockets();
  void AnnounceAll();
  void AnnounceRemoval(const TAnnouncedService& Service);
  void SendToAll(const TBytes& Datagram);

  TAnnouncedServicesList FServices;
  bool FActive = false;
  TSharedTimerRef FTimer;
  int32_t FInterval;
  std::vector<std::unique_ptr<TUDPSocket>> FSockets;
};

}  // namespace roamlens
