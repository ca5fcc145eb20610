#pragma once
// What the client fronts of both families do alike: the network (an announcement network, or one
// fixed "IP:" address) and the active flag, each change rebuilding the server set from scratch; the
// announcement listener and the discovery that turns its services into servers of the clients
// manager; and the manager's server and status changes passed on as the front's own. Traits names:
//
//   struct TFamilyTraits {
//     using ClientsManager = ...;   // FOnServerChanged, FOnConnectionStatusChanged, ClearHosts,
//                                   // RemoveHost, LostFrames, GetCurrentServerStatus, ConnectionStatus
//     static const char* ServiceName();  // the name its servers are announced under
//     static constexpr int32_t DefaultPort = ...;
//     static constexpr int32_t DefaultSecurePort = ...;
//   };
//
// Self is the family's front, the Sender of every event. It hands a server to its manager in
// AddServer(Address, Port) (befriend the base to keep it private), makes its manager and passes it
// to Start, and calls Stop first in its destructor. Lives on the thread that creates it; the
// listener raises its events there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "UProcessingServerDiscovery.h"
#include "UServicesAnnouncementClient.h"
#include "UTimers.h"

namespace roamlens {

template <class Self, class Traits>
class TProcessingClient {
public:
  using TClientsManager = typename Traits::ClientsManager;
  using TNotifyEvent = std::function<void(Self* Sender)>;

  TProcessingClient(const TProcessingClient&) = delete;
  TProcessingClient& operator=(const TProcessingClient&) = delete;

  // Both rebuild the server set from scratch, also when the value did not change.
  bool Active() const { return FActive; }
  void SetActive(bool Value) {
    FActive = Value;
    UpdateHosts();
  }
  // A network name whose announcements are used, or an address text.
  const std::string& Network() const { return FNetwork; }
  void SetNetwork(const std::string& Value) {
    FNetwork = Value;
    UpdateHosts();
  }
  // Connect with TLS and take only services announced secure; takes effect at the next rebuild.
  bool SSL = false;

  const std::string Name;

  // Frames that came while no server was current.
  int32_t GetLostFramesCount() const { return FClientsManager->LostFrames(); }
  auto GetOperationStatus() const { return FClientsManager->GetCurrentServerStatus(); }
  // What keeps the servers from being reached; empty when nothing does.
  const std::string& ConnectionStatus() const { return FClientsManager->ConnectionStatus(); }
  // Announced servers left out because their sender or the client had as many as it takes.
  uint64_t LeftOutServerCount() const { return FDiscovery.LeftOutCount(); }

  TClientsManager& ClientsManager() { return *FClientsManager; }
  TServicesAnnouncementClient& AnnouncementClient() { return *FAnnouncementClient; }

  // The current server changed (it may be none now).
  TNotifyEvent OnServerChanged;
  // ConnectionStatus changed.
  TNotifyEvent OnConnectionStatusChanged;

protected:
  explicit TProcessingClient(std::string AName)
      : Name(std::move(AName)),
        FDiscovery(
            Traits::ServiceName(),
            [this](const std::string& Address, int32_t Port) { static_cast<Self*>(this)->AddServer(Address, Port); },
            [this](const std::string& Address, int32_t Port) { FClientsManager->RemoveHost(Address, Port); }) {}
  ~TProcessingClient() { Stop(); }

  // Takes Manager, passes its server and status changes on, and starts listening for announcements
  // (timers on Engine, nullptr: the process-wide one). No server is looked for until SetActive(true).
  void Start(std::unique_ptr<TClientsManager> Manager, TSharedTimerEngine* Engine) {
    FClientsManager = std::move(Manager);
    FClientsManager->FOnServerChanged = [this](TClientsManager*) {
      if (OnServerChanged) OnServerChanged(static_cast<Self*>(this));
    };
    FClientsManager->FOnConnectionStatusChanged = [this](TClientsManager*) {
      if (OnConnectionStatusChanged) OnConnectionStatusChanged(static_cast<Self*>(this));
    };
    FAnnouncementClient = std::make_unique<TServicesAnnouncementClient>(Engine);
    FAnnouncementClient->OnServiceAdded = [this](TServicesAnnouncementClient*, TAnnouncedServiceData& Service) {
      if (FActive) FDiscovery.ServiceAdded(Service, FNetwork, SSL);
    };
    FAnnouncementClient->OnServiceRemoved = [this](TServicesAnnouncementClient*, TAnnouncedServiceData& Service) {
      if (FActive) FDiscovery.ServiceRemoved(*FAnnouncementClient, Service, FNetwork, SSL);
    };
    FAnnouncementClient->StartListening();
  }
  // Frees the listener, then the manager (and every session): no announcement reaches a manager
  // being torn down.
  void Stop() {
    FAnnouncementClient.reset();
    FClientsManager.reset();
  }

  // A result of the manager, passed on by To with this front's Name in place of the session's.
  template <class TFrom, class TTo>
  void PassWithName(TFrom TClientsManager::*From, TTo Self::*To) {
    (*FClientsManager).*From = [this, To](TClientsManager*, const std::string&, const auto& Result) {
      Self& self = static_cast<Self&>(*this);
      if (self.*To) (self.*To)(&self, Name, Result);
    };
  }

  // Always from scratch: every session is dropped first.
  void UpdateHosts() {
    FDiscovery.Clear();
    FClientsManager->ClearHosts();
    if (!FActive) return;
    if (ParseAddressText(FNetwork)) return;
    FDiscovery.TakeKnown(*FAnnouncementClient, FNetwork, SSL);
  }

  std::unique_ptr<TClientsManager> FClientsManager;

private:
  bool ParseAddressText(const std::string& Text) {
    std::string address;
    int32_t port = 0;
    if (!ParseProcessingAddressText(Text, SSL, Traits::DefaultPort, Traits::DefaultSecurePort, address, port))
      return false;
    static_cast<Self*>(this)->AddServer(address, port);
    return true;
  }

  bool FActive = false;
  std::string FNetwork;
  TProcessingServerDiscovery FDiscovery;
  // After the manager: freed first by Stop.
  std::unique_ptr<TServicesAnnouncementClient> FAnnouncementClient;
};

}  // namespace roamlens
