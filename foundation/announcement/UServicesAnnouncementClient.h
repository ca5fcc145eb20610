#pragma once
// The services announcement listener: hears the announcement datagrams on every local IPv4 address
// and keeps the table of which host offers which service of which network on which port, forgetting
// what is withdrawn or no longer announced.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UAnnouncementDatagram.h"
#include "UTimers.h"

namespace roamlens {

class TUDPSocket;

// One service seen on the network, from one sender.
class TAnnouncedServiceData {
public:
  TAnnouncedServiceData(std::string ANetwork, std::string AServer, std::string AService, uint16_t APort);

  std::string Network;
  // The sender's IPv4 address, dotted.
  std::string Server;
  // With its tags.
  std::string Service;
  uint16_t Port = 0;

  // Tick count of the last announcement that named it.
  uint32_t LastSeen() const { return FLastSeen; }
  std::string ServiceNameWithoutTags() const;
  bool IsSecure() const;

private:
  friend class TServicesAnnouncementClient;
  uint32_t FLastSeen;
  // Where it sits in the listener's slots.
  size_t FSlot = 0;
  // Folded as SameTextLocale folds them, once: the table compares and indexes by these.
  std::string FKey;
  std::string FFoldedNetwork;
  std::string FFoldedService;
  std::string FFoldedServiceWithoutTags;
  std::string FFoldedServer;
};

// A network and the names of the services seen in it, sorted and unique ignoring case.
class TServiceNetwork {
public:
  explicit TServiceNetwork(std::string AName);

  std::string Name;
  const std::vector<std::string>& Services() const { return FServices; }

  // Compares whole names, or names without their tags, ignoring case.
  bool ServiceExists(std::string_view Service, bool CompareWithoutTags) const;
  // Adds a non-empty name that is not present yet (whole-name comparison).
  void AddService(std::string_view Service);

private:
  friend class TServicesAnnouncementClient;
  std::string FFoldedName;
  std::vector<std::string> FServices;
  // FServices folded, in the same order (which is their sort order).
  std::vector<std::string> FFoldedServices;
};

// Listens for announcements on every local IPv4 address. Lives on a thread that runs its message
// loop; the table is read from that thread only. The table is bounded: a sender of the local network
// cannot make it grow, or the time a datagram costs, without end.
class TServicesAnnouncementClient {
public:
  static constexpr size_t ReceiveDataSize = 65536;
  // What one sender may hold: four datagrams' worth (one carries at most 255 services).
  static constexpr size_t MaxServicesPerSender = 1020;
  static constexpr size_t MaxServices = 8192;

  using TServiceEvent = std::function<void(TServicesAnnouncementClient* Sender, TAnnouncedServiceData& Service)>;

  // One socket per local IPv4 address (not listening yet) and the expiry timer, running at once with
  // AnnouncementInterval() and driven by Engine (default: the process-wide engine).
  explicit TServicesAnnouncementClient(TSharedTimerEngine* Engine = nullptr);
  // Fires no event.
  ~TServicesAnnouncementClient();
  TServicesAnnouncementClient(const TServicesAnnouncementClient&) = delete;
  TServicesAnnouncementClient& operator=(const TServicesAnnouncementClient&) = delete;

  // The first call makes every socket listen (bind and join the group); later calls do nothing.
  void StartListening();
  bool Listening() const { return FListening; }

  // The network of that name (ignoring case), or nullptr.
  TServiceNetwork* LocateNetwork(std::string_view Name) const;
  // Entries of that network whose service name without tags is Service (given without tags).
  int32_t GetHostsCount(std::string_view Network, std::string_view Service) const;
  // The Index-th such entry in order of discovery, or nullptr. It stays the listener's and may be
  // freed at the next expiry check or withdrawal.
  TAnnouncedServiceData* GetHost(std::string_view Network, std::string_view Service, int32_t Index) const;

  // Applies one datagram heard from Sender (a dotted IPv4 address).
  void HandleDatagram(const void* Data, size_t Len, std::string_view Sender);
  // Forgets every entry not heard of for longer than AnnouncementTimeout() (the timer's step).
  void CheckExpiry();

  // In order of discovery.
  int32_t ServiceCount() const { return static_cast<int32_t>(FLiveCount); }
  // nullptr outside 0 .. count-1. After a removal the order is gathered again on the first look.
  TAnnouncedServiceData* Services(int32_t Index) const;
  // Sorted by name, ignoring case; rebuilt on the first look after a change, so a pointer to a
  // network is good until the table next changes.
  int32_t NetworkCount() const;
  TServiceNetwork* Networks(int32_t Index) const;
  size_t SocketCount() const { return FSockets.size(); }
  // New services left out because their sender or the table was full.
  uint64_t DroppedServiceCount() const { return FDroppedServices; }

  TServiceEvent OnServiceAdded;
  // The service is freed right after the event.
  TServiceEvent OnServiceRemoved;

private:
  void CreateSockets();
  void DataAvailable(TUDPSocket& Socket, uint16_t Error);
  // Appends a new entry, or counts it dropped when its sender or the table is full.
  TAnnouncedServiceData* AddEntry(const TAnnouncedService& Service, std::string_view Sender,
                                  const std::string& FoldedSender, std::string Key);
  // Takes the entry out, fires OnServiceRemoved and frees it; false when the handler freed the listener.
  bool RemoveEntry(TAnnouncedServiceData* Entry);
  // Drops the empty slots once they are the majority.
  void CompactSlots();
  // The live entries in order, when a removal has left them stale.
  void RefreshLiveOrder() const;
  // The networks as they follow from the entries, when a change has left them stale.
  void RefreshNetworks() const;

  std::vector<std::unique_ptr<TUDPSocket>> FSockets;
  std::unique_ptr<std::array<uint8_t, ReceiveDataSize>> FReceiveData;
  // The entries in order of discovery. A removed entry leaves its slot empty, so a removal costs the
  // same however full the table is; the empty slots go when they outnumber the entries.
  std::vector<std::unique_ptr<TAnnouncedServiceData>> FSlots;
  size_t FLiveCount = 0;
  // The entries of FSlots without the empty slots, for Services; rebuilt on the first look after a removal.
  mutable std::vector<TAnnouncedServiceData*> FLiveOrder;
  mutable bool FLiveOrderStale = false;
  // The entries by their key: network, sender, service and port, folded.
  std::unordered_map<std::string, TAnnouncedServiceData*> FIndex;
  // Entries per folded sender address.
  std::unordered_map<std::string, size_t> FSenderCounts;
  uint64_t FDroppedServices = 0;
  mutable std::vector<std::unique_ptr<TServiceNetwork>> FNetworks;
  mutable bool FNetworksStale = false;
  bool FListening = false;
  TSharedTimerRef FTimer;
  // Expires when the listener is freed: an event handler may free it.
  std::shared_ptr<char> FAlive = std::make_shared<char>();
};

}  // namespace roamlens
