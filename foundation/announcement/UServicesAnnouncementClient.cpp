#include "UServicesAnnouncementClient.h"

#include <algorithm>

#include "UFuncoes.h"
#include "UServicesAnnouncement.h"
#include "USocketTypes.h"
#include "UText.h"
#include "UTicks.h"
#include "UWSocket.h"

namespace roamlens {

// ---- Entries and networks -----------------------------------------------------------------------

TAnnouncedServiceData::TAnnouncedServiceData(std::string ANetwork, std::string AServer, std::string AService,
                                             uint16_t APort)
    : Network(std::move(ANetwork)),
      Server(std::move(AServer)),
      Service(std::move(AService)),
      Port(APort),
      FLastSeen(GetTickCount()) {}

std::string TAnnouncedServiceData::ServiceNameWithoutTags() const { return roamlens::ServiceNameWithoutTags(Service); }

bool TAnnouncedServiceData::IsSecure() const { return IsSecureServiceName(Service); }

bool TServiceNetwork::ServiceExists(std::string_view Service, bool CompareWithoutTags) const {
  if (!CompareWithoutTags)
    return std::any_of(FServices.begin(), FServices.end(),
                       [&](const std::string& name) { return SameTextLocale(name, Service); });
  const std::string wanted = ServiceNameWithoutTags(Service);
  return std::any_of(FServices.begin(), FServices.end(),
                     [&](const std::string& name) { return SameTextLocale(ServiceNameWithoutTags(name), wanted); });
}

void TServiceNetwork::AddService(std::string_view Service) {
  if (Service.empty() || ServiceExists(Service, false)) return;
  FServices.emplace_back(Service);
  std::stable_sort(FServices.begin(), FServices.end(),
                   [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
}

// ---- Listener -----------------------------------------------------------------------------------

TServicesAnnouncementClient::TServicesAnnouncementClient(TSharedTimerEngine* Engine)
    : FReceiveData(std::make_unique<std::array<uint8_t, ReceiveDataSize>>()), FTimer(CreateSharedTimer(Engine)) {
  CreateSockets();
  FTimer->SetInterval(AnnouncementInterval());
  FTimer->SetOnTimer([this](TSharedTimer&) { CheckExpiry(); });
  FTimer->SetEnabled(true);
}

TServicesAnnouncementClient::~TServicesAnnouncementClient() {
  FTimer.reset();
  FSockets.clear();
  FNetworks.clear();
  FServices.clear();
}

void TServicesAnnouncementClient::CreateSockets() {
  for (const std::string& address : LocalIPv4Addresses()) {
    auto socket = std::make_unique<TUDPSocket>();
    // Listening joins the group on the interface that Addr names, so Addr is the local address here
    // (an announcer's Addr is the group it sends to).
    socket->Addr = address;
    socket->LocalAddr = address;
    socket->Port = std::to_string(AnnouncementPort);
    socket->MultiCast = true;
    socket->MultiCastAddrStr = AnnouncementGroup;
    socket->ReuseAddr = true;
    TUDPSocket* const raw = socket.get();
    socket->OnDataAvailable = [this, raw](TBaseSocket*, uint16_t Error) { DataAvailable(*raw, Error); };
    FSockets.push_back(std::move(socket));
  }
}

void TServicesAnnouncementClient::StartListening() {
  if (FListening) return;
  FListening = true;
  for (auto& socket : FSockets) socket->Listen();
}

void TServicesAnnouncementClient::DataAvailable(TUDPSocket& Socket, uint16_t Error) {
  if (Error != 0) return;
  const std::weak_ptr<char> alive = FAlive;
  for (;;) {
    TSocketAddress from;
    const int32_t n = Socket.ReceiveFrom(FReceiveData->data(), static_cast<int32_t>(ReceiveDataSize), from);
    if (n <= 0) return;
    HandleDatagram(FReceiveData->data(), static_cast<size_t>(n), from.Address);
    if (alive.expired()) return;
  }
}

int32_t TServicesAnnouncementClient::IndexOfEntry(const TAnnouncedService& Service, std::string_view Sender) const {
  for (size_t i = 0; i < FServices.size(); ++i) {
    const TAnnouncedServiceData& entry = *FServices[i];
    if (entry.Port == Service.Port && SameTextLocale(entry.Network, Service.Network) &&
        SameTextLocale(entry.Server, Sender) && SameTextLocale(entry.Service, Service.Service))
      return static_cast<int32_t>(i);
  }
  return -1;
}

void TServicesAnnouncementClient::HandleDatagram(const void* Data, size_t Len, std::string_view Sender) {
  TAnnouncedServicesList list;
  uint8_t packetType = 0;
  // A datagram the decoder refuses changes nothing, not even through the entries it read before the
  // fault: a damaged withdrawal must not take services away, nor a damaged announcement keep them.
  if (DecodeAnnouncement(Data, Len, packetType, list) == 0) return;
  const std::weak_ptr<char> alive = FAlive;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TAnnouncedService& service = *list.Items(i);
    const int32_t index = IndexOfEntry(service, Sender);
    if (packetType == AnnouncementPacketAnnounce) {
      if (index >= 0) {
        FServices[static_cast<size_t>(index)]->FLastSeen = GetTickCount();
        continue;
      }
      FServices.push_back(
          std::make_unique<TAnnouncedServiceData>(service.Network, std::string(Sender), service.Service, service.Port));
      TAnnouncedServiceData& added = *FServices.back();
      RebuildNetworks();
      if (OnServiceAdded) {
        OnServiceAdded(this, added);
        if (alive.expired()) return;
      }
    } else if (packetType == AnnouncementPacketWithdraw) {
      if (index >= 0 && !RemoveEntry(static_cast<size_t>(index))) return;
    } else {
      return;
    }
  }
}

void TServicesAnnouncementClient::CheckExpiry() {
  const uint32_t timeout = static_cast<uint32_t>(AnnouncementTimeout());
  for (size_t i = FServices.size(); i-- > 0;) {
    // A handler of an earlier removal may have changed the table.
    if (i >= FServices.size()) continue;
    if (GetTicksElapsed(FServices[i]->FLastSeen) > timeout && !RemoveEntry(i)) return;
  }
}

bool TServicesAnnouncementClient::RemoveEntry(size_t Index) {
  const std::unique_ptr<TAnnouncedServiceData> entry = std::move(FServices[Index]);
  FServices.erase(FServices.begin() + static_cast<std::ptrdiff_t>(Index));
  RebuildNetworks();
  if (!OnServiceRemoved) return true;
  const std::weak_ptr<char> alive = FAlive;
  OnServiceRemoved(this, *entry);
  return !alive.expired();
}

void TServicesAnnouncementClient::RebuildNetworks() {
  FNetworks.clear();
  for (const auto& entry : FServices) {
    auto it = std::find_if(FNetworks.begin(), FNetworks.end(),
                           [&](const auto& network) { return SameTextLocale(network->Name, entry->Network); });
    if (it == FNetworks.end()) {
      FNetworks.push_back(std::make_unique<TServiceNetwork>(entry->Network));
      it = FNetworks.end() - 1;
    }
    (*it)->AddService(entry->Service);
  }
  std::stable_sort(FNetworks.begin(), FNetworks.end(),
                   [](const auto& a, const auto& b) { return AnsiCompareText(a->Name, b->Name) < 0; });
}

TServiceNetwork* TServicesAnnouncementClient::LocateNetwork(std::string_view Name) const {
  for (const auto& network : FNetworks)
    if (SameTextLocale(network->Name, Name)) return network.get();
  return nullptr;
}

int32_t TServicesAnnouncementClient::GetHostsCount(std::string_view Network, std::string_view Service) const {
  int32_t count = 0;
  for (const auto& entry : FServices)
    if (SameTextLocale(entry->Network, Network) && SameTextLocale(entry->ServiceNameWithoutTags(), Service)) ++count;
  return count;
}

TAnnouncedServiceData* TServicesAnnouncementClient::GetHost(std::string_view Network, std::string_view Service,
                                                            int32_t Index) const {
  if (Index < 0) return nullptr;
  for (const auto& entry : FServices) {
    if (!SameTextLocale(entry->Network, Network) || !SameTextLocale(entry->ServiceNameWithoutTags(), Service)) continue;
    if (Index-- == 0) return entry.get();
  }
  return nullptr;
}

TAnnouncedServiceData* TServicesAnnouncementClient::Services(int32_t Index) const {
  if (Index < 0 || Index >= ServiceCount()) return nullptr;
  return FServices[static_cast<size_t>(Index)].get();
}

TServiceNetwork* TServicesAnnouncementClient::Networks(int32_t Index) const {
  if (Index < 0 || Index >= NetworkCount()) return nullptr;
  return FNetworks[static_cast<size_t>(Index)].get();
}

}  // namespace roamlens
