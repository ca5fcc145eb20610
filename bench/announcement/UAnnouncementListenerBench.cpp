// What one datagram of 255 services costs the announcement listener's thread as its table fills:
// new services (announced, then withdrawn, so the table keeps its size), withdrawals of the newest and
// of the oldest entries, known ones refreshed, and the network list's first look after a change.
// Decoding the datagram alone is the baseline.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "UAnnouncementDatagram.h"
#include "UMessageLoop.h"
#include "UServicesAnnouncementClient.h"
#include "UTimers.h"

namespace roamlens {
namespace {

constexpr int KServicesPerDatagram = 255;

TBytes FullDatagram(uint8_t Type, const std::string& Network) {
  TAnnouncedServicesList list;
  for (int i = 0; i < KServicesPerDatagram; ++i)
    list.Add(Network, "Processing Service " + std::to_string(i), static_cast<uint16_t>(2000 + i), 0, {});
  TBytes datagram;
  EncodeAnnouncement(Type, list, datagram);
  return datagram;
}

std::string Sender(int Index) { return "10.1." + std::to_string(Index / 250) + "." + std::to_string(Index % 250 + 1); }

// A listener on this thread that never listens, its table filled with Entries services: one full
// datagram from each of Entries / 255 senders.
struct TFilledListener {
  explicit TFilledListener(int64_t Entries) : Listener(std::make_unique<TServicesAnnouncementClient>(&Engine)) {
    const TBytes datagram = FullDatagram(AnnouncementPacketAnnounce, "Site");
    for (int sender = 0; sender < Entries / KServicesPerDatagram; ++sender)
      Hear(datagram, Sender(sender));
  }
  void Hear(const TBytes& Datagram, const std::string& From) { Listener->HandleDatagram(Datagram.data(), Datagram.size(), From); }

  TMessageLoop& Loop = TMessageLoop::Current();
  TSharedTimerEngine Engine{false};
  std::unique_ptr<TServicesAnnouncementClient> Listener;
};

void DecodeOnly(benchmark::State& State) {
  const TBytes datagram = FullDatagram(AnnouncementPacketAnnounce, "Site");
  for (auto _ : State) {
    TAnnouncedServicesList list;
    uint8_t type = 0;
    benchmark::DoNotOptimize(DecodeAnnouncement(datagram.data(), datagram.size(), type, list));
  }
  State.SetItemsProcessed(State.iterations() * KServicesPerDatagram);
}

// Two datagrams per iteration: 255 new services from a new sender, then their withdrawal.
void NewServices(benchmark::State& State) {
  TFilledListener filled(State.range(0));
  const TBytes announce = FullDatagram(AnnouncementPacketAnnounce, "Elsewhere");
  const TBytes withdraw = FullDatagram(AnnouncementPacketWithdraw, "Elsewhere");
  const std::string from = "10.2.0.1";
  for (auto _ : State) {
    filled.Hear(announce, from);
    filled.Hear(withdraw, from);
  }
  State.counters["entries"] = static_cast<double>(filled.Listener->ServiceCount());
  State.SetItemsProcessed(State.iterations() * 2 * KServicesPerDatagram);
}

// The withdrawal alone (the announcement before it is not timed).
void Withdrawal(benchmark::State& State) {
  TFilledListener filled(State.range(0));
  const TBytes announce = FullDatagram(AnnouncementPacketAnnounce, "Elsewhere");
  const TBytes withdraw = FullDatagram(AnnouncementPacketWithdraw, "Elsewhere");
  const std::string from = "10.2.0.1";
  for (auto _ : State) {
    State.PauseTiming();
    filled.Hear(announce, from);
    State.ResumeTiming();
    filled.Hear(withdraw, from);
  }
  State.SetItemsProcessed(State.iterations() * KServicesPerDatagram);
}

// The withdrawal of the services discovered first, which open the table: each sender of the filled
// table in turn withdraws its datagram (timed) and announces it again (not timed), so its services
// come last and the table keeps its size.
void WithdrawalOfTheOldest(benchmark::State& State) {
  const int senders = static_cast<int>(State.range(0) / KServicesPerDatagram);
  TFilledListener filled(State.range(0));
  const TBytes announce = FullDatagram(AnnouncementPacketAnnounce, "Site");
  const TBytes withdraw = FullDatagram(AnnouncementPacketWithdraw, "Site");
  int next = 0;
  for (auto _ : State) {
    filled.Hear(withdraw, Sender(next));
    State.PauseTiming();
    filled.Hear(announce, Sender(next));
    next = (next + 1) % senders;
    State.ResumeTiming();
  }
  State.counters["entries"] = static_cast<double>(filled.Listener->ServiceCount());
  State.SetItemsProcessed(State.iterations() * KServicesPerDatagram);
}

// A datagram of 255 services the table holds already.
void KnownServices(benchmark::State& State) {
  TFilledListener filled(State.range(0));
  const TBytes announce = FullDatagram(AnnouncementPacketAnnounce, "Elsewhere");
  const std::string from = "10.2.0.1";
  filled.Hear(announce, from);
  for (auto _ : State) filled.Hear(announce, from);
  State.counters["entries"] = static_cast<double>(filled.Listener->ServiceCount());
  State.SetItemsProcessed(State.iterations() * KServicesPerDatagram);
}

// NewServices with a look at the network list after each datagram: the list is rebuilt then.
void NewServicesAndANetworkLookup(benchmark::State& State) {
  TFilledListener filled(State.range(0));
  const TBytes announce = FullDatagram(AnnouncementPacketAnnounce, "Elsewhere");
  const TBytes withdraw = FullDatagram(AnnouncementPacketWithdraw, "Elsewhere");
  const std::string from = "10.2.0.1";
  for (auto _ : State) {
    filled.Hear(announce, from);
    benchmark::DoNotOptimize(filled.Listener->LocateNetwork("elsewhere"));
    filled.Hear(withdraw, from);
    benchmark::DoNotOptimize(filled.Listener->LocateNetwork("elsewhere"));
  }
  State.SetItemsProcessed(State.iterations() * 2 * KServicesPerDatagram);
}

// Table sizes: empty, then 5, 15 and 31 senders' full datagrams (the last close to the table's bound).
void TableSizes(benchmark::internal::Benchmark* B) {
  for (int64_t senders : {0, 5, 15, 31}) B->Arg(senders * KServicesPerDatagram);
}

// The same without the empty table: the oldest entries' withdrawal needs one sender's at least.
void FilledTableSizes(benchmark::internal::Benchmark* B) {
  for (int64_t senders : {1, 5, 15, 31}) B->Arg(senders * KServicesPerDatagram);
}

BENCHMARK(DecodeOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(NewServices)->Apply(TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Withdrawal)->Apply(TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(WithdrawalOfTheOldest)->Apply(FilledTableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(KnownServices)->Apply(TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(NewServicesAndANetworkLookup)->Apply(TableSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace roamlens
