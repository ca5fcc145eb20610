/*
 * Reads the announcement interval and timeout into process-wide atomics at library start-up and
 * runs the announcer. The announcer owns one multicast UDP socket per local IPv4 address and a
 * shared timer that re-encodes and sends the whole service list every interval. Removing a service
 * while active sends a withdrawal datagram for that one service. Sockets connect only in
 * StartAnnouncement and close in StopAnnouncement, and SendToAll skips any socket that is not
 * connected.
 */
#include "UServicesAnnouncement.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "ULibrary.h"
#include "USocketTypes.h"
#include "UTConfig.h"
#include "UWSocket.h"

namespace roamlens {

namespace {
// Written once by the library start-up, read by every announcer and listener afterwards.
std::atomic<int32_t> g_announcementInterval{DefaultAnnouncementInterval};
std::atomic<int32_t> g_announcementTimeout{DefaultAnnouncementTimeout};
}  // namespace

int32_t AnnouncementInterval() { return g_announcementInterval.load(std::memory_order_acquire); }
int32_t AnnouncementTimeout() { return g_announcementTimeout.load(std::memory_order_acquire); }

void ReadServicesAnnouncementSettings() {
  const int32_t interval =
      ReadRegistryInteger(ServicesAnnouncementKey, AnnouncementIntervalValueName, DefaultAnnouncementInterval);
  const int32_t timeout =
      ReadRegistryInteger(ServicesAnnouncementKey, AnnouncementTimeoutValueName, DefaultAnnouncementTimeout);
  // std::max raises a low or negative setting to its floor: an interval of 200 becomes 1000, and a
  // timeout of 0 becomes 10000. The release stores pair with the acquire loads in the two getters.
  g_announcementInterval.store(std::max(interval, MinAnnouncementInterval), std::memory_order_release);
  g_announcementTimeout.store(std::max(timeout, MinAnnouncementTimeout), std::memory_order_release);
}

void RegisterServicesAnnouncementStartup() { AddLibraryInitialization(&ReadServicesAnnouncementSettings); }

TServicesAnnouncementServer::TServicesAnnouncementServer(TSharedTimerEngine* Engine)
    : FTimer(CreateSharedTimer(Engine)), FInterval(AnnouncementInterval()) {
  CreateSockets();
  FTimer->SetInterval(FInterval);
  FTimer->SetOnTimer([this](TSharedTimer&) { AnnounceAll(); });
}

TServicesAnnouncementServer::~TServicesAnnouncementServer() {
  // Stopping first clears FActive, so the RemoveService calls made by ClearServices reach
  // AnnounceRemoval and return without sending.
  StopAnnouncement();
  FTimer.reset();
  // Inactive by now: the services go without a withdrawal.
  ClearServices();
  FSockets.clear();
}

void TServicesAnnouncementServer::CreateSockets() {
  for (const std::string& address : LocalIPv4Addresses()) {
    auto socket = std::make_unique<TUDPSocket>();
    socket->LocalAddr = address;
    socket->Addr = AnnouncementGroup;
    socket->Port = std::to_string(AnnouncementPort);
    socket->MultiCast = true;
    socket->MultiCastAddrStr = AnnouncementGroup;
    socket->ReuseAddr = true;
    socket->SetNoReceiveLoop(true);
    FSockets.push_back(std::move(socket));
  }
}

bool TServicesAnnouncementServer::AddService(std::string_view Network, std::string_view Service, uint16_t Port,
                                             uint8_t DataVersion, const TBytes& Data) {
  return FServices.Add(Network, Service, Port, DataVersion, Data);
}

void TServicesAnnouncementServer::RemoveService(TAnnouncedService* Service) {
  if (!Service) return;
  // The withdrawal is encoded from the entry while it still exists; Remove frees it only
  // afterwards.
  AnnounceRemoval(*Service);
  FServices.Remove(Service);
}

void TServicesAnnouncementServer::ClearServices() {
  // Walking from the last index down means each removal shifts no index still to be visited.
  for (int32_t i = FServices.Count() - 1; i >= 0; --i) RemoveService(FServices.Items(i));
}

void TServicesAnnouncementServer::StartAnnouncement() {
  if (FActive) return;
  // Passes true as the default, so a missing "Activate" value leaves announcing on.
  if (!ReadRegistryBoolean(ServicesAnnouncementKey, AnnouncementActivateValueName, true)) return;
  FActive = true;
  FTimer->SetEnabled(true);
  // The sockets connect before the first AnnounceAll, because SendToAll sends only through
  // connected sockets.
  for (auto& socket : FSockets) socket->Connect();
  AnnounceAll();
}

void TServicesAnnouncementServer::StopAnnouncement() {
  if (!FActive) return;
  FActive = false;
  FTimer->SetEnabled(false);
  for (auto& socket : FSockets) socket->Close();
}

void TServicesAnnouncementServer::AnnounceAll() {
  if (!FActive) return;
  TBytes datagram;
  EncodeAnnouncement(AnnouncementPacketAnnounce, FServices, datagram);
  SendToAll(datagram);
}

void TServicesAnnouncementServer::AnnounceRemoval(const TAnnouncedService& Service) {
  if (!FActive) return;
  TAnnouncedServicesList one;
  // A fresh list holds only this service, so the withdrawal names nothing else, and Add on an
  // empty list cannot meet a duplicate.
  one.Add(Service.Network, Service.Service, Service.Port, Service.DataVersion, Service.Data);
  TBytes datagram;
  EncodeAnnouncement(AnnouncementPacketWithdraw, one, datagram);
  SendToAll(datagram);
}

void TServicesAnnouncementServer::SendToAll(const TBytes& Datagram) {
  // Written at once rather than queued for the loop: a withdrawal followed by a stop still leaves.
  const TSocketAddress group{AnnouncementGroup, AnnouncementPort};
  for (auto& socket : FSockets) {
    // After StopAnnouncement the sockets are closed, so this check makes sending a no-op.
    if (socket->IsConnected())
      socket->Socket()->SendTo(group, Datagram.data(), static_cast<int32_t>(Datagram.size()));
  }
}

}  // namespace roamlens
