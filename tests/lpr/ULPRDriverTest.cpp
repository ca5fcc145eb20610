/*
 * Tests TLPRDriver's status bookkeeping, its socket and HTTP-client helpers, and the functions
 * that pick an edge driver class from the media-device and edge-server catalogues. Status tests
 * run on a manual tick source so time advances exactly, and every status-change event checks from
 * another thread whether the driver lock is free. The edge tests fill both global catalogues with
 * a usable and an unusable entry each and free them after every test.
 */
#include "ULPRDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "UHTTPProtocolClient.h"
#include "ULPRDriversTelvaris.h"
#include "UMediaDevicesData.h"
#include "UMessageLoop.h"
#include "UTicks.h"

namespace roamlens {
namespace {

// A driver that shows whether its lock is free while its status event runs.
class TProbeDriver : public TLPRDriver {
public:
  using TLPRDriver::TLPRDriver;
  // The try happens on a second thread, joined before returning, because a try from the event's
  // own thread could not show what other threads see.
  bool LockFreeElsewhere() {
    bool free = false;
    std::thread other([&] {
      std::unique_lock lock(DriverLock(), std::try_to_lock);
      free = lock.owns_lock();
    });
    other.join();
    return free;
  }
};

class LPRDriverStatus : public ::testing::Test {
protected:
  void SetUp() override {
    // Manual ticks start at 500000 so each test advances time exactly; TearDown restores the
    // system source.
    TickSource::UseManual(500000);
    driver = std::make_unique<TProbeDriver>(TLPRConnectionData{});
    // Counts each status-change event; a single event raised with the lock held turns
    // lockFreeInEvent false for the rest of the test.
    driver->OnStatusChanged = [this](TLPRDriver*) {
      ++changes;
      lockFreeInEvent = lockFreeInEvent && driver->LockFreeElsewhere();
    };
  }
  void TearDown() override {
    driver.reset();
    TickSource::UseSystem();
  }
  std::unique_ptr<TProbeDriver> driver;
  int changes = 0;
  bool lockFreeInEvent = true;
};

TEST_F(LPRDriverStatus, AnErrorKeepsItsFirstTickAndOutlivesTheIdleStatus) {
  driver->SetStatus(3, "first");
  const uint32_t first = driver->StatusTick();
  TickSource::Advance(1000);
  // A second error keeps the first error's tick but takes the new message, and still raises an
  // event.
  driver->SetStatus(3, "second");
  EXPECT_EQ(driver->StatusTick(), first);
  EXPECT_EQ(driver->StatusMessage(), "second");
  EXPECT_EQ(driver->StatusText(), "Erro: second");
  EXPECT_EQ(changes, 2);

  // While an error is shown, ClearStatus and Stop change nothing and raise no event.
  driver->ClearStatus();
  driver->Stop();
  EXPECT_EQ(driver->StatusType(), 3);
  EXPECT_EQ(driver->StatusText(), "Erro: second");
  EXPECT_EQ(changes, 2);

  TickSource::Advance(500);
  driver->SetStatusSearchingServer();
  // The new status replaces the error and takes the current tick, 1000 + 500 after the first
  // error.
  EXPECT_EQ(driver->StatusTick(), first + 1500);
  EXPECT_EQ(driver->StatusText(), "Conexão: Procurando servidor de LPR...");
  EXPECT_TRUE(lockFreeInEvent);
}

TEST_F(LPRDriverStatus, TextsReplaceTheirPlaceholderWithoutFormatting) {
  const struct {
    uint8_t type;
    const char* message;
    const char* text;
  } cases[] = {
      {1, "up", "Conexão: up"},
      {2, "100%s %d %n", "Dados: 100%s %d %n"},
      {3, "", "Erro: "},
      {0, "plain %s", "plain %s"},
  };
  // The message is inserted as given: format specifiers stay literal, and type 0 has no prefix, so
  // its text is the message itself.
  for (const auto& c : cases) EXPECT_EQ(LPRDriverStatusText(c.type, c.message), c.text) << c.message;
  driver->SetStatusProcessing();
  EXPECT_EQ(driver->StatusText(), "Dados: Processando...");
}

TEST_F(LPRDriverStatus, DataTimesOutAfterFifteenSecondsAndTheOthersAtOnce) {
  EXPECT_TRUE(driver->TimedOut());  // idle
  EXPECT_EQ(driver->TimedOutTime(), 0u);

  // Status 2 times out after 15000 ticks and TimedOutTime counts only past that, 700 at 15700;
  // idle counts as timed out with a time of 0.
  driver->SetStatus(2, "x");
  TickSource::Advance(14999);
  EXPECT_FALSE(driver->TimedOut());
  EXPECT_EQ(driver->TimedOutTime(), 0u);
  TickSource::Advance(1);
  EXPECT_TRUE(driver->TimedOut());
  EXPECT_EQ(driver->TimedOutTime(), 0u);
  TickSource::Advance(700);
  EXPECT_EQ(driver->TimedOutTime(), 700u);

  // Status 1 is timed out at once, and TimedOutTime counts from its own tick.
  driver->SetStatus(1, "x");
  EXPECT_TRUE(driver->TimedOut());
  EXPECT_EQ(driver->TimedOutTime(), 0u);
  TickSource::Advance(2500);
  EXPECT_EQ(driver->TimedOutTime(), 2500u);

  driver->SetStatus(3, "x");  // the error's tick restarts when it replaces another status
  TickSource::Advance(40);
  EXPECT_EQ(driver->TimedOutTime(), 40u);
}

TEST_F(LPRDriverStatus, StopLeavesAnIdleDriverWithAnEmptyText) {
  driver->Start();
  EXPECT_TRUE(driver->Started());
  driver->SetStatusProcessing();
  // Stop from a non-error status resets to idle with empty text and message; changes of 2 means
  // processing and Stop each raised one event and Start none.
  driver->Stop();
  EXPECT_FALSE(driver->Started());
  EXPECT_EQ(driver->StatusType(), 0);
  EXPECT_EQ(driver->StatusText(), "");
  EXPECT_EQ(driver->StatusMessage(), "");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(lockFreeInEvent);
}

TEST(LPRDriver, SocketsAndHTTPClientsFollowTheConnection) {
  TLPRConnectionData data;
  data.Address = "10.0.0.5";
  data.Port = 8443;
  data.UseSSL = true;
  data.User = "admin";
  data.Password = "pw";
  TLPRDriver driver(data);
  EXPECT_EQ(driver.Host(), "10.0.0.5");
  EXPECT_EQ(driver.GetOperationStatus().Address, "10.0.0.5");
  EXPECT_EQ(driver.GetLostFramesCount(), 0);

  // Sockets take the connection's address, its port as text and its SSL flag, and the driver keeps
  // each one it creates.
  TTCPSocket* kept = driver.CreateSocket();
  TTCPSocket* released = driver.CreateSocket();
  EXPECT_EQ(kept->Addr, "10.0.0.5");
  EXPECT_EQ(kept->Port, "8443");
  EXPECT_TRUE(kept->SslEnable());
  bool canClose = true;
  // The socket's background-exception handler sets canClose to false, so the exception does not
  // close it.
  kept->OnBgException(kept, std::runtime_error("background"), canClose);
  EXPECT_FALSE(canClose);
  EXPECT_EQ(driver.SocketCount(), 2);
  driver.ReleaseSocket(released);
  // Releasing null is accepted and leaves the count alone.
  driver.ReleaseSocket(nullptr);
  EXPECT_EQ(driver.SocketCount(), 1);  // the other goes with the driver

  // The client copies host, port, credentials and SSL from the connection and takes the connection
  // mode passed in.
  const std::unique_ptr<THTTPProtocol> http = driver.CreateHTTPClient(1);
  EXPECT_EQ(http->Host(), "10.0.0.5");
  EXPECT_EQ(http->Port(), 8443);
  EXPECT_EQ(http->UserName(), "admin");
  EXPECT_EQ(http->Password(), "pw");
  EXPECT_TRUE(http->UseSSL());
  EXPECT_EQ(http->ConnectionMode, 1);
  // The base class reports no LPR features.
  EXPECT_TRUE(TLPRDriver::GetLPRFeatures().Empty());
}

// An edge driver class of the kind the catalogues name.
class TTestEdgeDriver : public TLPRDriver {
  // The catalogues below refer to this class through its ClassRef and LPRClassRef.
  ROAMLENS_LPR_DRIVER_CLASS(TTestEdgeDriver, TLPRDriver)
public:
  using TLPRDriver::TLPRDriver;
};

class LPREdgeDrivers : public ::testing::Test {
protected:
  // Frees both global catalogues so no test sees entries left by another.
  void TearDown() override {
    DestroyMediaDeviceModelsManager();
    FreeLPREdgeServerModelsManager();
  }
  static TLPRConnectionData Connection(TLPRProcessingType Type, const char* Model, const char* Firmware) {
    TLPRConnectionData data;
    data.ProcessingType = static_cast<int32_t>(Type);
    data.Model = Model;
    data.Firmware = Firmware;
    data.Address = "10.0.0.9";
    return data;
  }
  // Camera catalogue: CamLPR firmware 1.0 names the edge driver, CamPlain firmware 1.0 names a
  // class that is no LPR driver. Server catalogue: EdgeBox 2.0 names the edge driver, BareBox 1.0
  // names none.
  void FillCatalogues() {
    CreateMediaDeviceModelsManager();
    auto camera = std::make_unique<TMediaDeviceModel>("CamLPR");
    auto firmware = std::make_unique<TFirmwareInfo>();
    firmware->Firmware = "1.0";
    firmware->LPRDriverClass = TTestEdgeDriver::ClassRef();
    camera->AddFirmware(std::move(firmware));
    MediaDeviceModelsManager()->AddModel(std::move(camera));
    auto plain = std::make_unique<TMediaDeviceModel>("CamPlain");
    auto other = std::make_unique<TFirmwareInfo>();
    other->Firmware = "1.0";
    other->LPRDriverClass = TDeviceDriver::ClassRef();  // a device driver, but no LPR driver
    plain->AddFirmware(std::move(other));
    MediaDeviceModelsManager()->AddModel(std::move(plain));

    CreateLPREdgeServerModelsManager();
    auto server = std::make_unique<TLPREdgeServerModel>();
    server->Model = "EdgeBox";
    auto version = std::make_unique<TLPREdgeServerVersionInfo>();
    version->Name = "2.0";
    version->DriverClass = TTestEdgeDriver::LPRClassRef();
    server->Versions.Add(std::move(version));
    LPREdgeServerModelsManager()->Models.Add(std::move(server));
    auto bare = std::make_unique<TLPREdgeServerModel>();
    bare->Model = "BareBox";
    auto none = std::make_unique<TLPREdgeServerVersionInfo>();
    none->Name = "1.0";
    bare->Versions.Add(std::move(none));
    LPREdgeServerModelsManager()->Models.Add(std::move(bare));
  }
};

TEST_F(LPREdgeDrivers, WithoutCataloguesOrForAServerConfigurationNoneIsMade) {
  // With no catalogues, and then with empty ones, nothing is made, and a server processing type
  // never makes an edge driver.
  EXPECT_EQ(CreateEdgeLPRDriver(Connection(TLPRProcessingType::lpEdge, "CamLPR", "1.0")), nullptr);
  EXPECT_EQ(CreateEdgeLPRDriver(Connection(TLPRProcessingType::lpEdgeServer, "EdgeBox", "2.0")), nullptr);
  CreateMediaDeviceModelsManager();
  CreateLPREdgeServerModelsManager();
  EXPECT_EQ(CreateEdgeLPRDriver(Connection(TLPRProcessingType::lpEdge, "CamLPR", "1.0")), nullptr);
  EXPECT_EQ(CreateEdgeLPRDriver(Connection(TLPRProcessingType::lpEdgeServer, "EdgeBox", "2.0")), nullptr);
  EXPECT_EQ(CreateEdgeLPRDriver(Connection(TLPRProcessingType::lpServer, "EdgeBox", "2.0")), nullptr);
}

TEST_F(LPREdgeDrivers, BothCataloguesNameTheDriverClassThatIsMade) {
  FillCatalogues();
  struct {
    TLPRProcessingType type;
    const char* model;
    const char* firmware;
    bool made;
  } cases[] = {
      {TLPRProcessingType::lpEdge, "CamLPR", "1.0", true},
      {TLPRProcessingType::lpEdge, "camlpr", "9.9", true},  // the latest firmware
      {TLPRProcessingType::lpEdge, "CamPlain", "1.0", false},
      {TLPRProcessingType::lpEdge, "EdgeBox", "2.0", false},
      {TLPRProcessingType::lpEdgeServer, "EdgeBox", "2.0", true},
      {TLPRProcessingType::lpEdgeServer, "EdgeBox", "", true},
      {TLPRProcessingType::lpEdgeServer, "BareBox", "1.0", false},
      {TLPRProcessingType::lpEdgeServer, "CamLPR", "1.0", false},
      {TLPRProcessingType::lpServer, "CamLPR", "1.0", false},
      {TLPRProcessingType::lpNone, "CamLPR", "1.0", false},
  };
  // Camera names match ignoring case and an unknown firmware falls back to the latest; edge-server
  // types look only in the server catalogue and camera types only in the device catalogue;
  // lpServer and lpNone never make a driver.
  for (const auto& c : cases) {
    const std::unique_ptr<TLPRDriver> driver = CreateEdgeLPRDriver(Connection(c.type, c.model, c.firmware));
    ASSERT_EQ(driver != nullptr, c.made) << c.model << " " << c.firmware;
    if (!driver) continue;
    EXPECT_EQ(driver->ClassType(), TTestEdgeDriver::ClassRef());
    EXPECT_EQ(driver->ConnectionData.Model, c.model);
    EXPECT_EQ(driver->Host(), "10.0.0.9");
  }
  EXPECT_TRUE(TLPRDriverTelvaris1::ClassRef()->InheritsFrom(TLPRDriver::ClassRef()));
  // LPRDriverClassOf is expected to give null for this class even though it inherits from
  // TLPRDriver.
  EXPECT_EQ(LPRDriverClassOf(TLPRDriverTelvaris1::ClassRef()), nullptr);
}

TEST_F(LPREdgeDrivers, TheEdgeFactoryBuildsAndFreesOnItsThread) {
  FillCatalogues();
  // Two threads, each expected to hold a factory with the shared debug name; the default count is
  // restored at the end.
  EdgeLPRDriverThreads = 2;
  TEdgeLPRDriverMultiThreadedFactory& factory = TEdgeLPRDriverMultiThreadedLazyFactory::Singleton();
  ASSERT_EQ(factory.FactoryCount(), 2);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(factory.Factory(i)->DebugName(), EdgeLPRDriverThreadedFactoryName);
  EXPECT_EQ(factory.CreateObject(Connection(TLPRProcessingType::lpServer, "CamLPR", "1.0")), nullptr);

  TLPRDriver* driver = factory.CreateObject(Connection(TLPRProcessingType::lpEdge, "CamLPR", "1.0"));
  ASSERT_NE(driver, nullptr);
  // Its sockets belong to the factory thread's loop.
  std::thread::id socketLoop;
  // The check right after Send reads socketLoop, so Send must finish the lambda on the factory's
  // thread before returning.
  factory.FactoryOf(driver)->Send([&] {
    TTCPSocket* socket = driver->CreateSocket();
    socketLoop = std::this_thread::get_id();
    static_cast<void>(socket);
  });
  EXPECT_EQ(socketLoop, factory.FactoryOf(driver)->Loop().OwnerThread());
  // The driver goes back through the factory that made it, before the factories themselves are
  // released.
  EXPECT_TRUE(factory.ReleaseObject(driver));
  ReleaseLPRDriverFactories();
  EdgeLPRDriverThreads = LPRDriverThreadsDefault;
}

}  // namespace
}  // namespace roamlens
