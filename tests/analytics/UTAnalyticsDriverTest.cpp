/*
 * Tests the analytics driver base and what surrounds it. A manual tick source drives the status
 * test, so status ticks and time-out times are checked to the millisecond; the base driver is
 * checked for how it derives host and socket from its connection data, keeps events sorted and
 * forwards object lists. Edge drivers are made from two filled catalogues, cameras by model and
 * firmware and edge servers by model and version, and only entries naming an analytics driver
 * class yield a driver. Registry-backed tests check that the parser scheduler reads its thread
 * count once and is freed by its finalization entry.
 */
#include "UTAnalyticsDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "UAnalyticsDriversTelvaris.h"
#include "UAnalyticsDriversVCA.h"
#include "ULibrary.h"
#include "UMediaDevicesData.h"
#include "URegistryTestSupport.h"
#include "UTConfig.h"
#include "UTicks.h"

namespace roamlens {
namespace {

// The base driver with its result forwarding in reach.
class TProbeDriver : public TAnalyticsDriver {
public:
  using TAnalyticsDriver::ForwardObjectsList;
  using TAnalyticsDriver::TAnalyticsDriver;
};

class AnalyticsDriverStatus : public ::testing::Test {
protected:
  void SetUp() override {
    // The manual source starts at 500000 ms and moves only by Advance, so every tick in the table
    // is exact; TearDown restores the system source after the driver is gone.
    TickSource::UseManual(500000);
    driver = std::make_unique<TProbeDriver>(TAnalyticsConnectionData{});
    // Counts each reported status change; the count is compared with the expected one after every
    // step.
    driver->OnStatusChanged = [this](TAnalyticsDriver*) { ++changes; };
  }
  void TearDown() override {
    driver.reset();
    TickSource::UseSystem();
  }
  std::unique_ptr<TProbeDriver> driver;
  int changes = 0;
};

// One step: the status set (or none), the time that passes after it, and what the driver says then.
struct TStatusStep {
  enum TAction { Set, Clear, Searching, Processing, Stop, Wait } action;
  uint8_t type;
  const char* message;
  uint32_t advance;
  uint8_t expectedType;
  const char* expectedText;
  uint32_t tickSinceStart;  // the status tick, as time since the first step
  bool timedOut;
  // For the data status this is the time beyond 15000 ms since it was set; for connection and
  // error statuses it is the time since the status tick.
  uint32_t timedOutTime;
};

TEST_F(AnalyticsDriverStatus, StatusesKeepAnErrorAndItsFirstTickAndTimeOutFifteenSecondsAfterData) {
  using S = TStatusStep;
  // All expected ticks are relative to this reading, so the 500000 ms start never appears in the
  // table.
  const uint32_t start = GetTickCount();
  // Trace: searching is set at 0 and read at 100; processing is set at 100 and at 15099 it is
  // 14999 ms old and not yet timed out; one more ms makes 15000, timed out with 0 over, and 700
  // more gives 700. The error set at 15800 keeps that tick when a second error replaces it, and
  // neither Clear nor Stop removes it. A type-0 status keeps the previous tick of 16800 and
  // reports 0.
  const TStatusStep steps[] = {
      {S::Searching, 0, "", 100, 1, "Conexão: Procurando servidor de analítico...", 0, true, 100},
      {S::Processing, 0, "", 14999, 2, "Dados: Processando...", 100, false, 0},
      {S::Wait, 0, "", 1, 2, "Dados: Processando...", 100, true, 0},  // 15000 ms after the data status
      {S::Wait, 0, "", 700, 2, "Dados: Processando...", 100, true, 700},
      {S::Set, 3, "first", 1000, 3, "Erro: first", 15800, true, 1000},
      {S::Set, 3, "second 100%s %d", 0, 3, "Erro: second 100%s %d", 15800, true, 1000},  // the first tick stays
      {S::Clear, 0, "", 0, 3, "Erro: second 100%s %d", 15800, true, 1000},
      {S::Stop, 0, "", 0, 3, "Erro: second 100%s %d", 15800, true, 1000},
      {S::Set, 1, "up", 40, 1, "Conexão: up", 16800, true, 40},
      {S::Set, 0, "plain %s", 0, 0, "plain %s", 16800, true, 0},
  };
  int expectedChanges = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const TStatusStep& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (s.action) {
      // The message is stored as given: specifiers such as %s are never expanded, and types 1, 2
      // and 3 gain a fixed prefix while type 0 gets none.
      case S::Set: driver->SetStatus(s.type, s.message); break;
      case S::Clear: driver->ClearStatus(); break;
      case S::Searching: driver->SetStatusSearchingServer(); break;
      case S::Processing: driver->SetStatusProcessing(); break;
      case S::Stop: driver->Stop(); break;
      case S::Wait: break;
    }
    // Every status but the idle one over an error is reported.
    if (s.action != S::Wait && !(s.action == S::Clear || s.action == S::Stop)) ++expectedChanges;
    TickSource::Advance(s.advance);
    EXPECT_EQ(driver->StatusType(), s.expectedType);
    EXPECT_EQ(driver->StatusText(), s.expectedText);
    EXPECT_EQ(driver->StatusTick() - start, s.tickSinceStart);
    EXPECT_EQ(driver->TimedOut(), s.timedOut);
    EXPECT_EQ(driver->TimedOutTime(), s.timedOutTime);
    EXPECT_EQ(changes, expectedChanges);
  }
}

TEST(AnalyticsDriver, TheBaseFollowsItsConnectionAndKeepsItsEventsSortedByID) {
  TAnalyticsConnectionData data;
  data.Address = "http://10.0.0.5:81/path";
  data.Port = 8443;
  data.UseSSL = true;
  TAnalyticsDriver driver(data);
  // The host comes from the address alone: the scheme, the port 81 and the path are dropped, and
  // the socket takes the separate Port field, 8443, with SSL as set.
  EXPECT_EQ(driver.Host(), "10.0.0.5");
  EXPECT_EQ(driver.GetOperationStatus().Address, "10.0.0.5");
  EXPECT_EQ(driver.GetLostFramesCount(), 0);
  // The base class offers no configuration class.
  EXPECT_EQ(TAnalyticsDriver::DriverConfigurationClass(), nullptr);
  EXPECT_FALSE(driver.ResolveObjectProperties);
  TTCPSocket* socket = driver.CreateSocket();
  EXPECT_EQ(socket->Addr, "10.0.0.5");
  EXPECT_EQ(socket->Port, "8443");
  EXPECT_TRUE(socket->SslEnable());
  EXPECT_EQ(driver.SocketCount(), 1);  // goes with the driver

  driver.Start();
  EXPECT_TRUE(driver.Started());
  driver.Stop();
  EXPECT_FALSE(driver.Started());

  // IDs 7, 3, 9, 3 go in unsorted; the list keeps both 3s and orders them 3, 3, 7, 9, which the
  // checks of positions 0, 2 and 3 confirm.
  for (int32_t id : {7, 3, 9, 3}) driver.EventDataList.Add({id, TDateTime(46000.0 + id)});
  ASSERT_EQ(driver.EventDataList.Count(), 4);
  EXPECT_EQ(driver.EventDataList[0].ID, 3);
  EXPECT_EQ(driver.EventDataList[2].ID, 7);
  EXPECT_EQ(driver.EventDataList[3].ID, 9);
}

// Builds a list of one object with width 640 and, when given, a classification property; a null
// classification leaves the object with no properties.
std::unique_ptr<TAnalyticsObjectsList> OneObject(const char* ID, const char* Classification) {
  auto list = std::make_unique<TAnalyticsObjectsList>();
  list->Width = 640;
  auto object = std::make_unique<TAnalyticsObject>();
  object->ID = ID;
  if (Classification) object->Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>(Classification));
  list->Add(std::move(object));
  return list;
}

TEST(AnalyticsDriver, ObjectsListsAreResolvedOnlyWhenAskedAndTheReceivedListIsNeverChanged) {
  // Both settings forward the same two lists: the second repeats the first object with its ID in
  // the other case and without the classification.
  for (const bool resolve : {false, true}) {
    SCOPED_TRACE(resolve ? "resolving" : "as received");
    TProbeDriver driver{TAnalyticsConnectionData{}};
    driver.ResolveObjectProperties = resolve;
    const TAnalyticsObjectsList* reported = nullptr;
    int32_t reportedProperties = -1;
    int32_t reportedWidth = 0;
    driver.OnAnalyticsObjectsList = [&](TAnalyticsDriver*, const TAnalyticsObjectsList& List) {
      reported = &List;
      reportedWidth = List.Width;
      reportedProperties = List.Count() == 1 ? List.Item(0)->Properties.Count() : -1;
    };
    const auto first = OneObject("A", "Person");
    driver.ForwardObjectsList(*first);
    const auto second = OneObject("a", nullptr);  // the same object, its classification left out
    driver.ForwardObjectsList(*second);
    // Without resolving, the callback sees the received list itself; with it, it sees another list
    // in which the classification of object A is filled in for a, so IDs are matched regardless of
    // case.
    EXPECT_EQ(reported == second.get(), !resolve);
    EXPECT_EQ(reportedProperties, resolve ? 1 : 0);
    EXPECT_EQ(reportedWidth, 640);
    // Either way the received list gains no property.
    EXPECT_EQ(second->Item(0)->Properties.Count(), 0);
  }
}

// ---- Edge drivers -------------------------------------------------------------------------------

class TTestEdgeDriver : public TAnalyticsDriver {
  // The macro gives the type a class record and a separate analytics class record, both of which
  // the catalogues below use.
  ROAMLENS_ANALYTICS_DRIVER_CLASS(TTestEdgeDriver, TAnalyticsDriver)
public:
  using TAnalyticsDriver::TAnalyticsDriver;
};

// A device driver that is no analytics driver, though a class record of the family was tied to it.
class TTestPlainDevice : public TDeviceDriver {
  // Its record is later registered against the analytics record of TTestEdgeDriver, yet it must
  // still yield no driver.
  ROAMLENS_DEVICE_DRIVER_CLASS(TTestPlainDevice, TDeviceDriver)
};

class AnalyticsEdgeDrivers : public ::testing::Test {
protected:
  // The catalogues are freed after each test so that entries added here are not seen by the next.
  void TearDown() override {
    DestroyMediaDeviceModelsManager();
    FreeAnalyticsEdgeServerModels();
  }
  // Only processing type, model, firmware and address are set; the address is what Host later
  // reports.
  static TAnalyticsConnectionData Connection(TAnalyticsProcessingType Type, const char* Model, const char* Firmware) {
    TAnalyticsConnectionData data;
    data.ProcessingType = static_cast<int32_t>(Type);
    data.Model = Model;
    data.Firmware = Firmware;
    data.Address = "10.0.0.9";
    return data;
  }
  static void AddCamera(const char* Model, TDeviceDriverClass AnalyticsClass) {
    auto camera = std::make_unique<TMediaDeviceModel>(Model);
    auto firmware = std::make_unique<TFirmwareInfo>();
    firmware->Firmware = "1.0";
    firmware->AnalyticsDriverClass = AnalyticsClass;
    camera->AddFirmware(std::move(firmware));
    MediaDeviceModelsManager()->AddModel(std::move(camera));
  }
  static void AddEdgeServer(const char* Model, TAnalyticsDriverClass DriverClass) {
    auto server = std::make_unique<TAnalyticsEdgeServerModel>();
    server->Name = Model;
    auto version = std::make_unique<TAnalyticsEdgeServerVersionInfo>();
    version->Name = "2.0";
    version->DriverClass = DriverClass;
    server->Versions.Add(std::move(version));
    AnalyticsEdgeServerModels()->Models.Add(std::move(server));
  }
  // Fills the camera catalogue with one model per outcome and the edge-server catalogue with one
  // model whose version names a driver class and one whose version names none.
  void FillCatalogues() {
    CreateMediaDeviceModelsManager();
    AddCamera("CamVA", TTestEdgeDriver::ClassRef());
    AddCamera("CamNone", nullptr);
    AddCamera("CamTelvaris", TAnalyticsDriverTelvaris1::ClassRef());  // an analytics class no record creates
    AddCamera("CamPlain", TTestPlainDevice::ClassRef());
    RegisterAnalyticsDriverClass(TTestPlainDevice::ClassRef(), TTestEdgeDriver::AnalyticsClassRef());
    CreateAnalyticsEdgeServerModels();
    AddEdgeServer("EdgeBox", TTestEdgeDriver::AnalyticsClassRef());
    AddEdgeServer("BareBox", nullptr);
  }
};

TEST_F(AnalyticsEdgeDrivers, OnlyACatalogueEntryWithAnAnalyticsDriverClassMakesOne) {
  using P = TAnalyticsProcessingType;
  // Without catalogues nothing is found.
  EXPECT_EQ(CreateEdgeAnalyticsDriver(Connection(P::apEdge, "CamVA", "1.0")), nullptr);
  EXPECT_EQ(CreateEdgeAnalyticsDriver(Connection(P::apEdgeServer, "EdgeBox", "2.0")), nullptr);
  FillCatalogues();
  // Camera models are looked up only for apEdge and edge-server models only for apEdgeServer;
  // model names match in any case, and a firmware or version that is not listed still finds the
  // model's entry, so camva with 9.9 and EdgeBox with no version both yield a driver.
  const struct {
    P type;
    const char* model;
    const char* firmware;
    bool made;
  } cases[] = {
      {P::apEdge, "CamVA", "1.0", true},
      {P::apEdge, "camva", "9.9", true},  // the latest firmware
      {P::apEdge, "CamNone", "1.0", false},
      {P::apEdge, "CamTelvaris", "1.0", false},
      {P::apEdge, "CamPlain", "1.0", false},  // not descended from the analytics driver
      {P::apEdge, "Unknown", "1.0", false},
      {P::apEdge, "EdgeBox", "2.0", false},
      {P::apEdgeServer, "EdgeBox", "2.0", true},
      {P::apEdgeServer, "EdgeBox", "", true},
      {P::apEdgeServer, "BareBox", "2.0", false},
      {P::apEdgeServer, "Unknown", "2.0", false},
      {P::apEdgeServer, "CamVA", "1.0", false},
      {P::apServer, "CamVA", "1.0", false},
      {P::apNone, "EdgeBox", "2.0", false},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<TAnalyticsDriver> driver = CreateEdgeAnalyticsDriver(Connection(c.type, c.model, c.firmware));
    ASSERT_EQ(driver != nullptr, c.made) << c.model << " " << c.firmware << " type " << static_cast<int>(c.type);
    if (!driver) continue;
    EXPECT_EQ(driver->ClassType(), TTestEdgeDriver::ClassRef());
    // The model is kept as given in the connection, not as written in the catalogue.
    EXPECT_EQ(driver->ConnectionData.Model, c.model);
    EXPECT_EQ(driver->Host(), "10.0.0.9");
  }
  // The class tied to CamTelvaris does descend from the analytics driver, so its refusal above
  // comes from having no creating record, not from its ancestry.
  EXPECT_TRUE(TAnalyticsDriverTelvaris1::ClassRef()->InheritsFrom(TAnalyticsDriver::ClassRef()));
  EXPECT_EQ(AnalyticsDriverClassOf(TTestEdgeDriver::ClassRef()), TTestEdgeDriver::AnalyticsClassRef());
}

TEST_F(AnalyticsEdgeDrivers, TheEdgeFactoryBuildsAndFreesOnItsThread) {
  FillCatalogues();
  // The thread count is set before the singleton is first asked for; two threads give two inner
  // factories.
  EdgeAnalyticsDriverThreads = 2;
  TEdgeAnalyticsDriverMultiThreadedFactory& factory = TEdgeAnalyticsDriverMultiThreadedLazyFactory::Singleton();
  ASSERT_EQ(factory.FactoryCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(factory.Factory(i)->DebugName(), "Edge Analytics Driver Threaded Factory");
    EXPECT_EQ(factory.Factory(i)->Priority(), TThreadPriority::tpNormal);
  }
  // A server processing type yields no object even through the factory.
  EXPECT_EQ(factory.CreateObject(Connection(TAnalyticsProcessingType::apServer, "CamVA", "1.0")), nullptr);
  TAnalyticsDriver* driver = factory.CreateObject(Connection(TAnalyticsProcessingType::apEdge, "CamVA", "1.0"));
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(factory.ReleaseObject(driver));
  // Releases the factories this test made and then restores the default thread count.
  ReleaseAnalyticsDriverFactories();
  EdgeAnalyticsDriverThreads = FactoryThreadsDefault;
}

TEST(AnalyticsDriverTelvaris, EngineDataOfAnotherClassNoneOrWithoutAnEngineIsRefusedBeforeAClientIsMade) {
  const struct {
    const char* name;
    std::shared_ptr<TSerializableObject> engineData;
    const char* refusal;
  } cases[] = {
      {"none", nullptr, "Engine data must be derived from TAnalyticsEngineConfigurationData"},
      {"another class", std::make_shared<TAnalyticsObject>(),
       "Engine data must be derived from TAnalyticsEngineConfigurationData"},
      // The base class names no engine: no session could ever be made with it.
      {"the base class", std::make_shared<TAnalyticsEngineConfigurationData>(), "Invalid engine type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsDriverTelvarisData data;
    // The engine type is set in the server data, so only the engine data decides each refusal.
    data.Data.ServerData.Engine = TAnalyticsEngineType::atTelvaris;
    data.EngineData = c.engineData;
    try {
      // The constructor itself throws; reaching the next line means a driver was made from bad
      // engine data.
      TAnalyticsDriverTelvaris1 driver(data);
      ADD_FAILURE() << "made a driver";
    } catch (const Exception& e) {
      // The message is compared exactly, which tells the null or foreign-class case from the
      // base-class case.
      EXPECT_STREQ(e.what(), c.refusal);
    }
  }
}

// ---- Settings -----------------------------------------------------------------------------------

class AnalyticsDriverSettings : public testing_support::RegistryTest {
protected:
  // The driver-thread settings both families share are tested in the processing suite.
  void TearDown() override {
    // The scheduler is released before the library lists are reset and the registry is restored,
    // so no test leaves a scheduler sized by its own setting.
    TVCACoreParserThreadSchedulerLazyFactory::ReleaseObj();
    ResetLibraryListsForTests();
    RegistryTest::TearDown();
  }
  // Writes one integer under Key, asserting that the key could be opened.
  static void Write(const char* Key, const char* Name, int32_t Value) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open(Key, true));
    config.WriteInteger(Name, Value);
    config.Close();
  }
};

TEST_F(AnalyticsDriverSettings, TheVCACoreSchedulerSizeIsReadWhenItIsFirstMade) {
  // With no setting, the count is the processor count kept within 1 to 256; hardware_concurrency
  // may report 0, which the clamp turns into 1.
  const int32_t processors = std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()), 1, 256);
  // Stored values are clamped the same way: 0 and -3 give 1, 1000 gives 256, while 256 and 5 are
  // kept.
  const struct {
    bool stored;
    int32_t value;
    int32_t expected;
  } cases[] = {{false, 0, processors}, {true, 0, 1}, {true, -3, 1}, {true, 1000, 256}, {true, 256, 256}, {true, 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(c.value) : "missing");
    if (c.stored) Write("Software\\Telvaris\\Drivers", "VCACoreParserThreadScheduler", c.value);
    TWorkerThreadsScheduler& scheduler = TVCACoreParserThreadSchedulerLazyFactory::Singleton();
    EXPECT_EQ(scheduler.ThreadCount(), c.expected);
    EXPECT_EQ(scheduler.ThreadDebugName(), "VCACore Thread Scheduler");
    EXPECT_EQ(scheduler.ThreadPriority(), TThreadPriority::tpNormal);
    EXPECT_TRUE(scheduler.InitializeCOM());
    // Making the scheduler starts none of its threads.
    EXPECT_EQ(scheduler.StartedThreads(), 0u);
    // Kept until released: a later setting changes nothing.
    Write("Software\\Telvaris\\Drivers", "VCACoreParserThreadScheduler", 9);
    EXPECT_EQ(&TVCACoreParserThreadSchedulerLazyFactory::Singleton(), &scheduler);
    // Released at the end of each case so that the next case's setting is read afresh.
    TVCACoreParserThreadSchedulerLazyFactory::ReleaseObj();
  }
}

// Another scheduler factory of the process, as the media side has one.
struct TOtherSchedulerFactory : TSingletonLazyFactory<TWorkerThreadsScheduler, TOtherSchedulerFactory> {
  // Two threads and a name of its own, so it can be told apart from the parser scheduler.
  static std::unique_ptr<TWorkerThreadsScheduler> CreateObj() {
    return std::make_unique<TWorkerThreadsScheduler>(2, TThreadPriority::tpNormal, "Other Scheduler");
  }
};

TEST_F(AnalyticsDriverSettings, TheVCACoreSchedulerKeepsItsOwnSlotAndOnlyItsShutdownRowFreesIt) {
  Write("Software\\Telvaris\\Drivers", "VCACoreParserThreadScheduler", 3);
  // Whichever is asked first, each keeps its own count and name.
  TWorkerThreadsScheduler& other = TOtherSchedulerFactory::Singleton();
  TWorkerThreadsScheduler& parser = TVCACoreParserThreadSchedulerLazyFactory::Singleton();
  // Distinct factory types keep distinct singletons even though both make the same scheduler type.
  EXPECT_NE(&other, &parser);
  EXPECT_EQ(parser.ThreadCount(), 3);
  EXPECT_EQ(other.ThreadDebugName(), "Other Scheduler");

  ResetLibraryListsForTests();
  // Registering the startup adds no initialization entry and one finalization entry, which is then
  // called by hand.
  RegisterAnalyticsDriversVCAStartup();
  EXPECT_TRUE(LibraryInitializationList().empty());
  ASSERT_EQ(LibraryFinalizationList().size(), 1u);
  LibraryFinalizationList().front()();
  EXPECT_EQ(&TOtherSchedulerFactory::Singleton(), &other);  // releasing the parser's leaves the other
  Write("Software\\Telvaris\\Drivers", "VCACoreParserThreadScheduler", 4);
  EXPECT_EQ(TVCACoreParserThreadSchedulerLazyFactory::Singleton().ThreadCount(), 4);  // made afresh
  TOtherSchedulerFactory::ReleaseObj();
}

}  // namespace
}  // namespace roamlens
