/*
 * Drains datagrams from one socket per local address and applies each one through HandleDatagram.
 * HandleDatagram adds, refreshes or withdraws entries keyed by folded network, sender, service and
 * port. Entries live in FSlots in order of discovery, indexed by FIndex and counted per sender and
 * in total. FLiveOrder and FNetworks are views derived from FSlots, rebuilt on first use after a
 * stale flag is set. The timer runs CheckExpiry every interval. Because an OnServiceAdded or
 * OnServiceRemoved handler may free the listener, each loop that fires them checks a weak_ptr to
 * FAlive after the call and returns once it has expired.
 */
#include "UServicesAnnouncementClient.h"

#include <algorithm>
#include <unordered_set>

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

TServiceNetwork::TServiceNetwork(std::string AName) : Name(std::move(AName)), FFoldedName(AnsiFoldCase(Name)) {}

bool TServiceNetwork::ServiceExists(std::string_view Service, bool CompareWithoutTags) const {
  // FFoldedServices is kept sorted, so a whole-name lookup is a binary search. The tag-less form
  // has no sorted index and folds every name in a linear scan.
  if (!CompareWithoutTags) return std::binary_search(FFoldedServices.begin(), FFoldedServices.end(), AnsiFoldCase(Service));
  const std::string wanted = AnsiFoldCase(ServiceNameWithoutTags(Service));
  return std::any_of(FServices.begin(), FServices.end(),
                     [&](const std::string& name) { return AnsiFoldCase(ServiceNameWithoutTags(name)) == wanted; });
}

void TServiceNetwork::AddService(std::string_view Service) {
  if (Service.empty()) return;
  std::string folded = AnsiFoldCase(Service);
  // Folds sort as AnsiCompareText sorts the names.
  const auto at = std::lower_bound(FFoldedServices.begin(), FFoldedServices.end(), folded);
  // When a name is already present ignoring case, the spelling added first is kept.
  if (at != FFoldedServices.end() && *at == folded) return;
  // FServices is inserted first, at the fold's offset, because inserting into FFoldedServices
  // would invalidate `at`; the two vectors stay parallel.
  FServices.emplace(FServices.begin() + (at - FFoldedServices.begin()), Service);
  FFoldedServices.insert(at, std::move(folded));
}

// ---- Listener -----------------------------------------------------------------------------------

TServicesAnnouncementClient::TServicesAnnouncementClient(TSharedTimerEngine* Engine)
    : FReceiveData(std::make_unique<std::array<uint8_t, ReceiveDataSize>>()), FTimer(CreateSharedTimer(Engine)) {
  CreateSockets();
  FTimer->SetInterval(AnnouncementInterval());
  FTimer->SetOnTimer([this](TSharedTimer&) { CheckExpiry(); });
  // Enabled at once, so expiry checks run even before StartListening.
  FTimer->SetEnabled(true);
}

TServicesAnnouncementClient::~TServicesAnnouncementClient() {
  // The timer goes first so no expiry check runs during teardown; the entries are dropped without
  // firing OnServiceRemoved.
  FTimer.reset();
  FSockets.clear();
  FNetworks.clear();
  FSlots.clear();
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
    // The raw pointer stays valid because FSockets owns the socket until the destructor clears it.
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
  // A handler reached through HandleDatagram may free the listener; after that neither
  // FReceiveData nor Socket may be touched.
  const std::weak_ptr<char> alive = FAlive;
  for (;;) {
    TSocketAddress from;
    // Reads until ReceiveFrom answers 0 or less, so one notification drains every queued datagram.
    const int32_t n = Socket.ReceiveFrom(FReceiveData->data(), static_cast<int32_t>(ReceiveDataSize), from);
    if (n <= 0) return;
    HandleDatagram(FReceiveData->data(), static_cast<size_t>(n), from.Address);
    if (alive.expired()) return;
  }
}

namespace {

// Each text part carries its length in front, and the port goes in as its two raw bytes. The same
// service announced by one sender on ports 80 and 81 therefore gives two keys and two entries.
std::string EntryKey(const TAnnouncedService& Service, const std::string& FoldedSender) {
  std::string key;
  AppendFoldedKeyPart(key, Service.Network);
  const uint32_t n = static_cast<uint32_t>(FoldedSender.size());
  key.append(reinterpret_cast<const char*>(&n), sizeof n);
  key += FoldedSender;
  AppendFoldedKeyPart(key, Service.Service);
  key.append(reinterpret_cast<const char*>(&Service.Port), sizeof Service.Port);
  return key;
}

}  // namespace

void TServicesAnnouncementClient::HandleDatagram(const void* Data, size_t Len, std::string_view Sender) {
  TAnnouncedServicesList list;
  uint8_t packetType = 0;
  // A datagram the decoder refuses changes nothing, not even through the entries it read before the
  // fault: a damaged withdrawal must not take services away, nor a damaged announcement keep them.
  if (DecodeAnnouncement(Data, Len, packetType, list) == 0) return;
  // Any other packet type is ignored whole.
  if (packetType != AnnouncementPacketAnnounce && packetType != AnnouncementPacketWithdraw) return;
  // The sender is folded once per datagram and shared by every entry key built from it.
  const std::string foldedSender = AnsiFoldCase(Sender);
  const std::weak_ptr<char> alive = FAlive;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TAnnouncedService& service = *list.Items(i);
    std::string key = EntryKey(service, foldedSender);
    const auto found = FIndex.find(key);
    if (packetType == AnnouncementPacketWithdraw) {
      // Withdrawing an entry that is not held does nothing. A false RemoveEntry means the listener
      // is gone, so the loop must stop.
      if (found != FIndex.end() && !RemoveEntry(found->second)) return;
      continue;
    }
    if (found != FIndex.end()) {
      // A repeat announcement only renews the timestamp: no event fires, and the first spelling
      // stays.
      found->second->FLastSeen = GetTickCount();
      continue;
    }
    TAnnouncedServiceData* added = AddEntry(service, Sender, foldedSender, std::move(key));
    // A nullptr means the entry was dropped for a full sender or table; only DroppedServiceCount
    // records it.
    if (added != nullptr && OnServiceAdded) {
      OnServiceAdded(this, *added);
      if (alive.expired()) return;
    }
  }
}

TAnnouncedServiceData* TServicesAnnouncementClient::AddEntry(const TAnnouncedService& Service, std::string_view Sender,
                                                             const std::string& FoldedSender, std::string Key) {
  size_t& fromSender = FSenderCounts[FoldedSender];
  // A sender already holding 1020 entries is refused, as is any new entry once 8192 are live.
  if (fromSender >= MaxServicesPerSender || FLiveCount >= MaxServices) {
    if (fromSender == 0) FSenderCounts.erase(FoldedSender);
    ++FDroppedServices;
    return nullptr;
  }
  ++fromSender;
  auto entry = std::make_unique<TAnnouncedServiceData>(Service.Network, std::string(Sender), Service.Service, Service.Port);
  entry->FKey = std::move(Key);
  entry->FFoldedNetwork = AnsiFoldCase(entry->Network);
  entry->FFoldedService = AnsiFoldCase(entry->Service);
  entry->FFoldedServiceWithoutTags = AnsiFoldCase(entry->ServiceNameWithoutTags());
  entry->FFoldedServer = FoldedSender;
  // The slot is the index the entry is about to take with push_back.
  entry->FSlot = FSlots.size();
  TAnnouncedServiceData* const added = entry.get();
  FIndex.emplace(added->FKey, added);
  FSlots.push_back(std::move(entry));
  ++FLiveCount;
  // A stale FLiveOrder is rebuilt from FSlots anyway; otherwise appending here keeps it in order
  // of discovery without a rebuild.
  if (!FLiveOrderStale) FLiveOrder.push_back(added);
  FNetworksStale = true;
  return added;
}

void TServicesAnnouncementClient::CheckExpiry() {
  const uint32_t timeout = static_cast<uint32_t>(AnnouncementTimeout());
  // Newest first, gathered by key before the first event: a handler may withdraw or announce
  // services meanwhile, and what it took away or heard again stays as it left it.
  std::vector<std::string> expired;
  // Counts i down from the size, so the newest slots are gathered first.
  for (size_t i = FSlots.size(); i-- > 0;)
    if (FSlots[i] != nullptr && GetTicksElapsed(FSlots[i]->FLastSeen) > timeout) expired.push_back(FSlots[i]->FKey);
  for (const std::string& key : expired) {
    const auto found = FIndex.find(key);
    // Looked up again and re-timed because an earlier handler may have removed the entry or heard
    // it again.
    if (found != FIndex.end() && GetTicksElapsed(found->second->FLastSeen) > timeout && !RemoveEntry(found->second))
      return;
  }
}

bool TServicesAnnouncementClient::RemoveEntry(TAnnouncedServiceData* Entry) {
  // Moving the owner out leaves the slot empty. The entry lives until this function returns, so
  // OnServiceRemoved still sees it whole.
  const std::unique_ptr<TAnnouncedServiceData> entry = std::move(FSlots[Entry->FSlot]);
  --FLiveCount;
  FIndex.erase(entry->FKey);
  if (const auto sender = FSenderCounts.find(entry->FFoldedServer); sender != FSenderCounts.end() && --sender->second == 0)
    FSenderCounts.erase(sender);
  FLiveOrderStale = true;
  FNetworksStale = true;
  // Compaction may renumber the other entries' slots; this entry is already out of FSlots.
  CompactSlots();
  if (!OnServiceRemoved) return true;
  const std::weak_ptr<char> alive = FAlive;
  OnServiceRemoved(this, *entry);
  return !alive.expired();
}

void TServicesAnnouncementClient::CompactSlots() {
  // Each pass is paid for by the removals that emptied more than half the slots since the last one.
  if (FSlots.size() - FLiveCount <= FLiveCount) return;
  size_t to = 0;
  for (auto& slot : FSlots) {
    if (slot == nullptr) continue;
    // Renumbering keeps FSlots[Entry->FSlot] correct for RemoveEntry, and the order of discovery
    // is unchanged.
    slot->FSlot = to;
    FSlots[to++] = std::move(slot);
  }
  FSlots.resize(to);
}

void TServicesAnnouncementClient::RefreshLiveOrder() const {
  if (!FLiveOrderStale) return;
  FLiveOrderStale = false;
  FLiveOrder.clear();
  FLiveOrder.reserve(FLiveCount);
  for (const auto& slot : FSlots)
    if (slot != nullptr) FLiveOrder.push_back(slot.get());
}

void TServicesAnnouncementClient::RefreshNetworks() const {
  if (!FNetworksStale) return;
  FNetworksStale = false;
  // Each network and each service name is spelled as its first entry in order of discovery spells it.
  struct TGathered {
    // First fixes the network's spelling, and Names keeps the first entry for each folded service.
    // Seen holds views into the entries' folded names, which live while this function runs.
    const TAnnouncedServiceData* First;
    std::vector<const TAnnouncedServiceData*> Names;
    std::unordered_set<std::string_view> Seen;
  };
  std::vector<TGathered> gathered;
  std::unordered_map<std::string_view, size_t> byName;
  for (const auto& entry : FSlots) {
    if (entry == nullptr) continue;
    const auto [at, isNew] = byName.try_emplace(entry->FFoldedNetwork, gathered.size());
    if (isNew) gathered.push_back({entry.get(), {}, {}});
    TGathered& network = gathered[at->second];
    // Empty service names are left out, as AddService leaves them out.
    if (!entry->Service.empty() && network.Seen.insert(entry->FFoldedService).second) network.Names.push_back(entry.get());
  }
  FNetworks.clear();
  FNetworks.reserve(gathered.size());
  for (TGathered& g : gathered) {
    // Folds sort as AnsiCompareText sorts the names.
    std::sort(g.Names.begin(), g.Names.end(), [](const auto* a, const auto* b) { return a->FFoldedService < b->FFoldedService; });
    // Each rebuild makes new network objects, so pointers from an earlier look no longer point
    // into the table.
    auto network = std::make_unique<TServiceNetwork>(g.First->Network);
    network->FServices.reserve(g.Names.size());
    network->FFoldedServices.reserve(g.Names.size());
    for (const TAnnouncedServiceData* entry : g.Names) {
      network->FServices.push_back(entry->Service);
      network->FFoldedServices.push_back(entry->FFoldedService);
    }
    FNetworks.push_back(std::move(network));
  }
  // Sorting by folded name is what lets LocateNetwork use a binary search.
  std::sort(FNetworks.begin(), FNetworks.end(), [](const auto& a, const auto& b) { return a->FFoldedName < b->FFoldedName; });
}

int32_t TServicesAnnouncementClient::NetworkCount() const {
  RefreshNetworks();
  return static_cast<int32_t>(FNetworks.size());
}

TServiceNetwork* TServicesAnnouncementClient::LocateNetwork(std::string_view Name) const {
  RefreshNetworks();
  const std::string folded = AnsiFoldCase(Name);
  const auto it = std::lower_bound(FNetworks.begin(), FNetworks.end(), folded,
                                   [](const auto& network, const std::string& key) { return network->FFoldedName < key; });
  // lower_bound only finds the first name not below the key, so equality is checked as well.
  return it != FNetworks.end() && (*it)->FFoldedName == folded ? it->get() : nullptr;
}

int32_t TServicesAnnouncementClient::GetHostsCount(std::string_view Network, std::string_view Service) const {
  const std::string network = AnsiFoldCase(Network);
  const std::string service = AnsiFoldCase(Service);
  int32_t count = 0;
  for (const auto& entry : FSlots)
    if (entry != nullptr && entry->FFoldedNetwork == network && entry->FFoldedServiceWithoutTags == service) ++count;
  return count;
}

TAnnouncedServiceData* TServicesAnnouncementClient::GetHost(std::string_view Network, std::string_view Service,
                                                            int32_t Index) const {
  if (Index < 0) return nullptr;
  const std::string network = AnsiFoldCase(Network);
  const std::string service = AnsiFoldCase(Service);
  for (const auto& entry : FSlots) {
    if (entry == nullptr || entry->FFoldedNetwork != network || entry->FFoldedServiceWithoutTags != service) continue;
    // Index counts down over the matching entries in slot order; the match that finds it at zero
    // is returned.
    if (Index-- == 0) return entry.get();
  }
  return nullptr;
}

TAnnouncedServiceData* TServicesAnnouncementClient::Services(int32_t Index) const {
  // ServiceCount is FLiveCount, so the range is checked before any rebuild.
  if (Index < 0 || Index >= ServiceCount()) return nullptr;
  RefreshLiveOrder();
  return FLiveOrder[static_cast<size_t>(Index)];
}

TServiceNetwork* TServicesAnnouncementClient::Networks(int32_t Index) const {
  // NetworkCount rebuilds stale networks first, so FNetworks is current when it is indexed.
  if (Index < 0 || Index >= NetworkCount()) return nullptr;
  return FNetworks[static_cast<size_t>(Index)].get();
}

}  // namespace roamlens
