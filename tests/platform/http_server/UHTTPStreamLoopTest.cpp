#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HTTPTestSupport.h"
#include "UHTTPServerCore.h"
#include "UTicks.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using testing::TRawClient;

// What a probe stream tells the test; Changed rings after each change.
struct TProbe {
  std::atomic<int> Steps{0};
  std::atomic<size_t> MaxStepBytes{0};
  std::atomic<bool> Blocked{false};  // a step stopped because the client was behind
  std::atomic<bool> Raised{false};   // a write raised
  std::atomic<bool> Freed{false};
  testkit::TWaitSignal Changed;

  // Sleeps until Predicate holds, looking at it after each change.
  template <class TPredicate>
  bool WaitFor(TPredicate&& Predicate, std::string_view Message,
               const std::source_location Where = std::source_location::current()) {
    return testkit::WaitUntil(Changed, std::forward<TPredicate>(Predicate), testkit::WaitDeadline, Message, Where);
  }
  // Until exactly Count steps have run.
  bool WaitForSteps(int Count, std::string_view Message,
                    const std::source_location Where = std::source_location::current()) {
    return WaitFor([&] { return Steps.load() == Count; }, Message, Where);
  }
};

// Writes `Parts` parts of `PartBytes` bytes (part n filled with 'a' + n % 26) while the context
// takes them, or regardless when `Heedless`, then waits for its work signal.
class TProbePump : public THTTPStreamPump {
public:
  TProbePump(std::shared_ptr<TProbe> probe, int parts, size_t partBytes, bool heedless)
      : FProbe(std::move(probe)), FParts(parts), FPartBytes(partBytes), FHeedless(heedless) {}
  ~TProbePump() override {
    FProbe->Freed = true;
    FProbe->Changed.Ring();
  }

  std::optional<uint32_t> Step(THTTPServerContext& context) override {
    // Rung as the step ends, whichever way it ends.
    struct TRing {
      TProbe& Probe;
      ~TRing() { Probe.Changed.Ring(); }
    } ring{*FProbe};
    ++FProbe->Steps;
    size_t bytes = 0;
    try {
      while (FWritten < FParts && (FHeedless || !context.WriteWouldBlock())) {
        const std::string part(FPartBytes, static_cast<char>('a' + FWritten % 26));
        context.WriteRaw(part.data(), part.size());
        bytes += part.size();
        ++FWritten;
      }
    } catch (const EHTTPWriteError&) {
      FProbe->Raised = true;
      throw;
    }
    if (FWritten < FParts) FProbe->Blocked = true;
    size_t max = FProbe->MaxStepBytes.load();
    while (bytes > max && !FProbe->MaxStepBytes.compare_exchange_weak(max, bytes)) {
    }
    return InfiniteWait;
  }

  static std::string Expected(int parts, size_t partBytes) {
    std::string all;
    for (int n = 0; n < parts; ++n) all.append(partBytes, static_cast<char>('a' + n % 26));
    return all;
  }

private:
  std::shared_ptr<TProbe> FProbe;
  int FParts;
  size_t FPartBytes;
  bool FHeedless;
  int FWritten = 0;
};

// A server whose streams are probe pumps: the request path names the stream, which the test has
// described beforehand (Describe); each stream's work signal is kept for the test.
class HTTPStreamLoopTest : public ::testing::Test {
protected:
  struct TStream {
    std::shared_ptr<TProbe> Probe = std::make_shared<TProbe>();
    int Parts = 0;
    size_t PartBytes = 0;
    bool Heedless = false;
    std::shared_ptr<TWorkSignal> Signal;
  };

  std::mutex Lock;
  std::map<std::string, TStream> Streams;
  THTTPServerCore Server{[this](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    response.WriteHeader();
    std::unique_ptr<THTTPStreamPump> pump;
    {
      std::lock_guard<std::mutex> guard(Lock);
      TStream& stream = Streams[request.Document];
      stream.Signal = context.WorkSignal();
      pump = std::make_unique<TProbePump>(stream.Probe, stream.Parts, stream.PartBytes, stream.Heedless);
    }
    ServeHTTPStream(context, std::move(pump));
  }};

  ~HTTPStreamLoopTest() override {
    Server.Stop();
    TickSource::UseSystem();
  }

  void Start(THTTPServerSettings settings = {}) {
    settings.BindAddressV4 = "127.0.0.1";
    settings.BindAddressV6 = "";
    Server.Start(settings);
    ASSERT_TRUE(Server.Active());
  }
  std::shared_ptr<TProbe> Describe(const std::string& path, int parts, size_t partBytes, bool heedless = false) {
    std::lock_guard<std::mutex> guard(Lock);
    TStream& stream = Streams[path];
    stream.Parts = parts;
    stream.PartBytes = partBytes;
    stream.Heedless = heedless;
    return stream.Probe;
  }
  std::shared_ptr<TWorkSignal> SignalOf(const std::string& path) {
    std::lock_guard<std::mutex> guard(Lock);
    return Streams[path].Signal;
  }
  // Opens the stream and reads its head; the stream is parked once the connection count says so.
  std::unique_ptr<TRawClient> Open(const std::string& path) {
    auto client = std::make_unique<TRawClient>(Server.Port());
    EXPECT_TRUE(client->Send("GET " + path + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(client->ReadResponse(true).substr(0, 12), "HTTP/1.1 200");
    return client;
  }
};

TEST_F(HTTPStreamLoopTest, AFeederMaySetTheWorkSignalOnceItsStreamHasEnded) {
  Start();
  auto probe = Describe("/gone", 0, 0);
  auto client = Open("/gone");
  EXPECT_TRUE(probe->WaitForSteps(1, "the first step"));
  std::shared_ptr<TWorkSignal> signal = SignalOf("/gone");
  // The feeder keeps its share; the stream and the loop's hold on the signal go with the client.
  client->Close();
  EXPECT_TRUE(probe->WaitFor([&] { return probe->Freed.load(); }, "the stream's end"));
  // The server tells no one when it has let the connection go: its count is looked at until then.
  EXPECT_TRUE(testkit::WaitUntil([&] { return Server.ConnectionCount() == 0; }, testkit::WaitDeadline, "the stream's connection let go"));
  for (int i = 0; i < 3; ++i) {
    signal->Signal();
    EXPECT_TRUE(signal->Reset());
  }
  // The loop carries on with other streams.
  auto next = Describe("/next", 0, 0);
  auto other = Open("/next");
  EXPECT_TRUE(next->WaitForSteps(1, "the next stream's first step"));
  SignalOf("/next")->Signal();
  EXPECT_TRUE(next->WaitForSteps(2, "the next stream's signalled step"));
}

TEST_F(HTTPStreamLoopTest, AStreamWhoseUnsentBytesPassTheCapEndsAtOnce) {
  THTTPServerSettings settings;
  settings.Connection.MaxUnsentBytes = 1024 * 1024;
  Start(settings);
  // One step writes 8 MiB without heeding the client, which takes nothing: the send timeout (a
  // minute) would end it much later.
  auto probe = Describe("/flood", 128, 64 * 1024, true);
  auto client = Open("/flood");
  EXPECT_TRUE(probe->WaitFor([&] { return probe->Freed.load(); }, "the stream's end"));
  EXPECT_TRUE(probe->Raised.load());
  EXPECT_TRUE(client->PeerClosed());
}

TEST_F(HTTPStreamLoopTest, AStepStopsAtItsByteBudgetAndTheStreamCarriesOnInOrder) {
  THTTPServerSettings settings;
  settings.Connection.StepBudgetBytes = 16 * 1024;
  Start(settings);
  constexpr int Parts = 64;
  constexpr size_t PartBytes = 4096;
  auto probe = Describe("/fast", Parts, PartBytes);
  auto client = Open("/fast");
  const std::string expected = TProbePump::Expected(Parts, PartBytes);
  // The pump waits for its signal once all is written: only the loop's next passes bring the rest.
  ASSERT_TRUE(client->Fill(expected.size()));
  EXPECT_EQ(client->ReadToClose(50), expected);
  EXPECT_EQ(probe->MaxStepBytes.load(), 16 * 1024u);
  EXPECT_GE(probe->Steps.load(), Parts * static_cast<int>(PartBytes) / (16 * 1024));
}

TEST_F(HTTPStreamLoopTest, TheWorkSignalIsLeftAloneWhileTheClientIsBehindAndTakenAfterTheFlush) {
  // No step budget in the way: a step stops only when the client is behind.
  THTTPServerSettings settings;
  settings.Connection.StepBudgetBytes = SIZE_MAX;
  Start(settings);
  constexpr int Parts = 64;
  constexpr size_t PartBytes = 256 * 1024;
  auto behind = Describe("/behind", Parts, PartBytes);
  auto slow = Open("/behind");
  EXPECT_TRUE(behind->WaitFor([&] { return behind->Blocked.load(); }, "the client falling behind"));
  // A second stream on the same loop shows when the loop has handled the signals set before its own.
  auto marker = Describe("/marker", 0, 0);
  auto markerClient = Open("/marker");
  EXPECT_TRUE(marker->WaitForSteps(1, "the marker's first step"));
  const int steps = behind->Steps.load();
  for (int round = 1; round <= 3; ++round) {
    SignalOf("/behind")->Signal();
    SignalOf("/marker")->Signal();
    EXPECT_TRUE(marker->WaitForSteps(1 + round, "the marker's signalled step"));
    EXPECT_EQ(behind->Steps.load(), steps) << "stepped while its client was behind";
  }
  // Once the client has taken everything the stream is stepped again, and its signal wakes it again.
  const std::string expected = TProbePump::Expected(Parts, PartBytes);
  ASSERT_TRUE(slow->Fill(expected.size()));
  EXPECT_EQ(slow->ReadToClose(50), expected);
  const int drained = behind->Steps.load();
  EXPECT_GT(drained, steps);
  SignalOf("/behind")->Signal();
  EXPECT_TRUE(behind->WaitForSteps(drained + 1, "the signalled step after the flush"));
}

TEST_F(HTTPStreamLoopTest, TheSendDeadlineRunsOnTheTickSource) {
  TickSource::UseManual(1000);
  THTTPServerSettings settings;
  settings.Connection.SendTimeoutMs = 60000;
  settings.Connection.StepBudgetBytes = SIZE_MAX;
  Start(settings);
  auto probe = Describe("/deaf", INT32_MAX, 256 * 1024);
  auto deaf = Open("/deaf");
  EXPECT_TRUE(probe->WaitFor([&] { return probe->Blocked.load(); }, "the client falling behind"));
  // Time that does not reach the deadline keeps the stream.
  TickSource::Advance(30000);
  auto marker = Describe("/marker", 0, 0);
  auto markerClient = Open("/marker");
  EXPECT_TRUE(marker->WaitForSteps(1, "the marker's first step"));
  EXPECT_FALSE(probe->Freed.load());
  // Past it (moved on until the loop has seen it), the client is cut off. The loop's look at the
  // moved clock is not told to anyone, and bytes the client's buffers still took may have pushed the
  // deadline on: time is moved and the stream looked at until it has gone.
  EXPECT_TRUE(testkit::WaitUntil(
      [&] {
        TickSource::Advance(31000);
        return probe->Freed.load();
      },
      testkit::WaitDeadline, "the send deadline"));
  EXPECT_TRUE(deaf->PeerClosed());
}

TEST_F(HTTPStreamLoopTest, ParkedStreamsCountAgainstTheConnectionCapButNotTheThreadedOne) {
  THTTPServerSettings settings;
  settings.MaxThreadedConnections = 1;
  settings.MaxConnections = 3;
  Start(settings);
  auto first = Describe("/one", 0, 0);
  auto second = Describe("/two", 0, 0);
  // The connection count is the thing to see here; the server tells no one when it changes.
  auto one = Open("/one");
  EXPECT_TRUE(testkit::WaitUntil([&] { return first->Steps.load() == 1 && Server.ConnectionCount() == 1; }, testkit::WaitDeadline, "the first parked"));
  auto two = Open("/two");
  EXPECT_TRUE(testkit::WaitUntil([&] { return second->Steps.load() == 1 && Server.ConnectionCount() == 2; }, testkit::WaitDeadline, "the second parked"));
  // A client that sends nothing holds the one thread: the next is turned away, though the cap on
  // all connections has room.
  TRawClient silent(Server.Port());
  EXPECT_TRUE(testkit::WaitUntil([&] { return Server.ConnectionCount() == 3; }, testkit::WaitDeadline, "the silent client taken on"));
  TRawClient beyond(Server.Port());
  EXPECT_EQ(beyond.ReadToClose().substr(0, 12), "HTTP/1.1 503");
  // Once it goes, a stream is taken; then the cap on all connections is reached.
  silent.Close();
  EXPECT_TRUE(testkit::WaitUntil([&] { return Server.ConnectionCount() == 2; }, testkit::WaitDeadline, "the silent client's end"));
  auto third = Describe("/three", 0, 0);
  auto three = Open("/three");
  EXPECT_TRUE(testkit::WaitUntil([&] { return third->Steps.load() == 1 && Server.ConnectionCount() == 3; }, testkit::WaitDeadline, "the third parked"));
  TRawClient full(Server.Port());
  EXPECT_EQ(full.ReadToClose().substr(0, 12), "HTTP/1.1 503");
}

TEST(HTTPServerCaps, TheDefaultCapOnAllConnectionsFollowsDescriptorsAndMemoryNotThreads) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  constexpr rlim_t Descriptors = 16000;
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < Descriptors) GTEST_SKIP() << "hard descriptor limit too low";
  const double memoryGiB = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / (1 << 30);
  if (memoryGiB < 4) GTEST_SKIP() << "less than 4 GiB of memory";
  rlimit raised = saved;
  raised.rlim_cur = Descriptors;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  const size_t all = DefaultHTTPMaxConnections();
  const size_t threaded = DefaultHTTPMaxThreadedConnections();
  setrlimit(RLIMIT_NOFILE, &saved);
  // Ten thousand viewers fit, with descriptors to spare for the rest of the service.
  EXPECT_GE(all, 10000u);
  EXPECT_LT(all, Descriptors);
  EXPECT_LE(threaded, 4096u);
  EXPECT_GE(threaded, 64u);
}

}  // namespace
}  // namespace roamlens
