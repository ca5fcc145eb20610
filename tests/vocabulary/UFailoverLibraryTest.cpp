/*
 * Tests the failover command module: registration of its eleven classes and the startup hook,
 * round trips of each command, and a monitor's fields after a full frame round trip. It also
 * covers the two serialized forms of event actions, the order in which a monitor block is read,
 * and which parameters decide each command's load result. SampleMonitor and Other set every
 * monitor field to values that differ from each other, so a partial read shows exactly which
 * fields were reached before it stopped.
 */
#include "UFailoverLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "UServerHealthMonitorLibrary.h"

namespace roamlens {
namespace {

using namespace testkit;

// The health monitor classes come just before these in the fuzz target's class list.
constexpr size_t FailoverSeedOffset = 115;

// The expected monitor block layout. Latitude and longitude are Single values, and the two action
// sets are nested byte blocks.
const char* const MonitorLayout =
    "Active:Boolean Name:String Description:String Address:String Port:Integer Password:String "
    "SyncObjs:Boolean FailoverActions:Bytes FailbackActions:Bytes Latitude:Single Longitude:Single";

// The first action byte is Kind, so action sets built with different kinds compare unequal. All
// sets share one user group and take the given users.
TEventActions Actions(uint8_t Kind, const char* Users) {
  TEventActions actions;
  actions.Actions = {Kind, 0x10, 0x20};
  actions.Receivers.UserGroups = "night shift";
  actions.Receivers.Users = Users;
  return actions;
}

// The coordinates -23.5 and -46.625 are exact binary fractions, so the float equality checks below
// hold after a round trip.
TFailoverServerMonitorData SampleMonitor() {
  TFailoverServerMonitorData data;
  data.Active = true;
  data.Name = "HQ";
  data.Description = "head office";
  data.Address = "10.0.0.7";
  data.Port = 7007;
  data.Password = "pass";
  data.SyncObjs = true;
  data.FailoverActions = Actions(1, "alice");
  data.FailbackActions = Actions(2, "bob");
  data.Latitude = -23.5f;
  data.Longitude = -46.625f;
  return data;
}

// A monitor whose every field differs from SampleMonitor's, to see which fields a reading reached.
TFailoverServerMonitorData Other() {
  TFailoverServerMonitorData data;
  data.Active = false;
  data.Name = "old";
  data.Description = "old description";
  data.Address = "old address";
  data.Port = 1;
  data.Password = "old password";
  data.SyncObjs = false;
  data.FailoverActions = Actions(7, "old");
  data.FailbackActions = Actions(8, "old");
  data.Latitude = 1.5f;
  data.Longitude = 2.5f;
  return data;
}

class FailoverLibrary : public ::testing::Test {
protected:
  // Ensures registration before each test, keyed on the last class in the module's list.
  void SetUp() override {
    EnsureRegistered(RegisterFailoverCommands, TCommCommandFailoverStartedMonitoringServer::ClassName);
  }
};

TEST_F(FailoverLibrary, RegistrationAndRoundTrips) {
  // The eleven class names are given in the order the module registers them.
  ExpectModuleRegistration(
      RegisterFailoverCommands,
      {"TCommCommandGetFailoverServerMonitorList", "TCommCommandFailoverServerMonitorList",
       "TCommCommandGetFailoverServerMonitor", "TCommCommandFailoverServerMonitor",
       "TCommCommandSetFailoverServerMonitor", "TCommCommandDelFailoverServerMonitors",
       "TCommCommandSetFailoverServerMonitorsActive", "TCommCommandFailoverServerMonitorResult",
       "TCommCommandGetFailoverServerMonitorsStatus", "TCommCommandFailoverServerMonitorsStatus",
       "TCommCommandFailoverStartedMonitoringServer"});
  ExpectStartupAddsRegistration(RegisterFailoverLibraryStartup, RegisterFailoverCommands);

  const std::vector<TRoundTripCase> cases = {
      {[] { return std::make_unique<TCommCommandGetFailoverServerMonitorList>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandFailoverServerMonitorList>();
         // One list record with a fixed identifier, a name, a description and one byte of data.
         c->List.Add(TSerializableObjectDescriptionListRecord().SetData(
             TTUID::CreateNew("11111111-2222-3333-4444-555555555555"), "HQ", "head office", TBytes{9}));
         return c;
       },
       "List:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandGetFailoverServerMonitor>();
         c->Name = "HQ";
         return c;
       },
       "Name:String"},
      {[] {
         auto c = std::make_unique<TCommCommandFailoverServerMonitor>();
         c->Data = SampleMonitor();
         // In this reply RegistrationError is saved as an Integer. The monitor result command
         // below saves it as a String.
         c->RegistrationError = reNoRights;
         return c;
       },
       "Data:Bytes RegistrationError:Integer"},
      {[] {
         auto c = std::make_unique<TCommCommandSetFailoverServerMonitor>();
         c->Data = SampleMonitor();
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandDelFailoverServerMonitors>();
         c->Monitors = "HQ;Branch";
         return c;
       },
       "Monitors:String"},
      {[] {
         // The active flag is saved as a String, as its layout shows.
         auto c = std::make_unique<TCommCommandSetFailoverServerMonitorsActive>();
         c->Active = true;
         c->Monitors = "HQ";
         return c;
       },
       "Active:String Monitors:String"},
      {[] {
         auto c = std::make_unique<TCommCommandFailoverServerMonitorResult>();
         c->RegistrationError = reErrorDeletingObject;
         return c;
       },
       "RegistrationError:String"},
      {[] { return std::make_unique<TCommCommandGetFailoverServerMonitorsStatus>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandFailoverServerMonitorsStatus>();
         c->List.Add({"HQ", "head office", "10.0.0.7", "monitoring"});
         return c;
       },
       "List:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandFailoverStartedMonitoringServer>();
         c->ServerID = "{server-9}";
         c->Auth = "token";
         // One camera object with an identifier, name, description, a default TTUID and two bytes
         // of data.
         c->Objects.Add(TSystemObjectType::soCamera, TTUID::CreateNew("01020304-0506-0708-090A-0B0C0D0E0F10"),
                        "Gate", "entrance", TTUID(), TBytes{1, 2});
         return c;
       },
       "ServerID:String Auth:String Objects:Bytes"},
  };
  // Runs the round trip for each case against the module's command list, with seeds numbered from
  // FailoverSeedOffset.
  ExpectModuleRoundTrips<TFailoverCommands>(RegisterFailoverCommands, FailoverSeedOffset, cases);

  // The monitor as received.
  const std::unique_ptr<TCommCommand> monitor = ThroughFrame(*cases[3].make());
  const auto& typed = As<TCommCommandFailoverServerMonitor>(monitor);
  EXPECT_EQ(typed.RegistrationError, reNoRights);
  EXPECT_TRUE(typed.Data.Active);
  EXPECT_EQ(typed.Data.Password, "pass");
  EXPECT_TRUE(typed.Data.SyncObjs);
  EXPECT_EQ(typed.Data.Latitude.Value, -23.5f);
  EXPECT_EQ(typed.Data.Longitude.Value, -46.625f);
  EXPECT_EQ(typed.Data.FailbackActions.Receivers.Users, "bob");
  EXPECT_EQ(typed.Data.FailoverActions.Actions, SampleMonitor().FailoverActions.Actions);

  // The object list travels compressed.
  const std::unique_ptr<TCommCommand> started = cases[10].make();
  TCommParams startedParams;
  ASSERT_TRUE(started->SaveParams(startedParams));
  EXPECT_EQ(Layout(DecompressBytes(startedParams.ReadBytesParam("Objects"))), "CO:Integer REC0:Bytes");
  const std::unique_ptr<TCommCommand> startedBack = ThroughFrame(*started);
  const auto& startedTyped = As<TCommCommandFailoverStartedMonitoringServer>(startedBack);
  EXPECT_EQ(startedTyped.Auth, "token");
  ASSERT_EQ(startedTyped.Objects.Count(), 1);
  EXPECT_EQ(startedTyped.Objects[0].ObjectName, "Gate");
}

// One set of actions, two forms: the monitor's own block carries the actions' own form, the health
// settings carry them field by field.
TEST_F(FailoverLibrary, OneSetOfActionsTravelsInTwoLayouts) {
  // The same action set goes into a monitor's failover slot and into the CPU slot of the health
  // settings.
  const TEventActions actions = Actions(5, "erin");
  TFailoverServerMonitorData monitor = SampleMonitor();
  monitor.FailoverActions = actions;
  TServerConfigHealthEvents health;
  health.CPUEventActions = actions;

  const TBytes monitorBlock = monitor.Serialize();
  EXPECT_EQ(Layout(monitorBlock), MonitorLayout);
  TCommParams monitorParams;
  ASSERT_TRUE(monitorParams.Deserialize(monitorBlock));
  // Own form: the receivers are flattened into two string fields next to the actions.
  const TBytes ownForm = monitorParams.ReadBytesParam("FailoverActions");

  TCommCommandSetServerHealthMonitor set;
  set.Data = health;
  TCommParams setParams;
  ASSERT_TRUE(set.SaveParams(setParams));
  TCommParams healthParams;
  ASSERT_TRUE(healthParams.Deserialize(setParams.ReadBytesParam("Data")));
  // Field form: the receivers are nested as a block of their own.
  const TBytes fieldForm = healthParams.ReadBytesParam("CPUEventActions");

  EXPECT_EQ(Layout(ownForm), "Actions:Bytes ReceiversUserGroups:String ReceiversUsers:String");
  EXPECT_EQ(Layout(fieldForm), "Actions:Bytes Receivers:Bytes");
  TCommParams fieldParams;
  ASSERT_TRUE(fieldParams.Deserialize(fieldForm));
  EXPECT_EQ(Layout(fieldParams.ReadBytesParam("Receivers")), "UserGroups:String Users:String");
  // The monitor's nested block is byte for byte the action set's own Serialize output.
  EXPECT_EQ(ownForm, actions.Serialize());

  // Each reads back to the same value.
  TFailoverServerMonitorData monitorBack;
  ASSERT_TRUE(monitorBack.Deserialize(monitorBlock));
  TCommCommandSetServerHealthMonitor healthBack;
  TCommParams healthReceived;
  // The saved parameters are serialized and parsed again, as a receiver would, before the command
  // loads them.
  ASSERT_TRUE(healthReceived.Deserialize(setParams.Serialize()));
  ASSERT_TRUE(healthBack.LoadParams(healthReceived));
  // Both paths must give back the same actions, user group and users.
  for (const TEventActions* back : {&monitorBack.FailoverActions, &healthBack.Data.CPUEventActions}) {
    EXPECT_EQ(back->Actions, actions.Actions);
    EXPECT_EQ(back->Receivers.UserGroups, "night shift");
    EXPECT_EQ(back->Receivers.Users, "erin");
  }
}

TEST_F(FailoverLibrary, MonitorBlockReadsInItsOrder) {
  const TBytes good = SampleMonitor().Serialize();

  // Without "Port": what comes before it is read, the rest keeps its value.
  TFailoverServerMonitorData noPort = Other();
  // Fields are read in block order. Active, Name, Description and Address come before Port and are
  // read; Port and everything after it keep Other's values.
  EXPECT_FALSE(noPort.Deserialize(TBlockBuilder().From(good, {"Port"}).Block()));
  EXPECT_TRUE(noPort.Active);
  EXPECT_EQ(noPort.Name, "HQ");
  EXPECT_EQ(noPort.Description, "head office");
  EXPECT_EQ(noPort.Address, "10.0.0.7");
  EXPECT_EQ(noPort.Port, 1);
  EXPECT_EQ(noPort.Password, "old password");
  EXPECT_FALSE(noPort.SyncObjs);
  EXPECT_EQ(noPort.Latitude.Value, 1.5f);
  EXPECT_EQ(noPort.FailoverActions.Receivers.Users, "old");

  // "Latitude" and "Longitude" are required too, and read before the actions.
  for (const char* missing : {"Latitude", "Longitude"}) {
    SCOPED_TRACE(missing);
    TFailoverServerMonitorData data = Other();
    // With Latitude or Longitude missing, the load fails after Port and SyncObjs are read but
    // before the actions, which keep Other's values.
    EXPECT_FALSE(data.Deserialize(TBlockBuilder().From(good, {missing}).Block()));
    EXPECT_EQ(data.Port, 7007);
    EXPECT_TRUE(data.SyncObjs);
    EXPECT_EQ(data.FailbackActions.Receivers.Users, "old");
  }
  TFailoverServerMonitorData portAsText = Other();
  // A Port given as text fails just like a missing Port.
  EXPECT_FALSE(portAsText.Deserialize(TBlockBuilder().From(good, {"Port"}).String("Port", "7007").Block()));

  // The optional values take their defaults; the actions never decide the result.
  TFailoverServerMonitorData bare = Other();
  // Only the three required values are given. Every optional field is reset to its default instead
  // of keeping Other's value.
  EXPECT_TRUE(bare.Deserialize(
      TBlockBuilder().Integer("Port", 80).Single("Latitude", 0.5f).Single("Longitude", 0.25f).Block()));
  EXPECT_FALSE(bare.Active);
  EXPECT_EQ(bare.Name, "");
  EXPECT_EQ(bare.Password, "");
  EXPECT_TRUE(bare.FailoverActions.Actions.empty());
  EXPECT_EQ(bare.FailbackActions.Receivers.Users, "");
  TFailoverServerMonitorData damagedActions;
  // Undecodable FailoverActions still load successfully: that set ends empty and the other set is
  // read normally.
  EXPECT_TRUE(damagedActions.Deserialize(
      TBlockBuilder().From(good, {"FailoverActions"}).Bytes("FailoverActions", TBytes{1, 2, 3}).Block()));
  EXPECT_TRUE(damagedActions.FailoverActions.Actions.empty());
  EXPECT_EQ(damagedActions.FailbackActions.Receivers.Users, "bob");

  // A damaged block reads as one without parameters.
  TFailoverServerMonitorData damaged = Other();
  // Bytes that are not a block behave like a block without parameters. Optional fields reset, and
  // the required Port is never reached, so it keeps 1.
  EXPECT_FALSE(damaged.Deserialize(TBytes{1, 2, 3}));
  EXPECT_EQ(damaged.Name, "");
  EXPECT_EQ(damaged.Port, 1);
}

TEST_F(FailoverLibrary, MonitorCommandsNeedTheirRegistrationResult) {
  const TBytes good = SampleMonitor().Serialize();
  // Deserializes the block, which the test expects to succeed, and returns the command's load
  // result.
  const auto load = [](TCommCommand& Command, const TBytes& Block) {
    TCommParams params;
    EXPECT_TRUE(params.Deserialize(Block));
    return Command.LoadParams(params);
  };

  // The reply reads "RegistrationError" first: without it, nothing of "Data" is read.
  TCommCommandFailoverServerMonitor noResult;
  noResult.Data = Other();
  // Without RegistrationError the Data block is never read, so the monitor keeps Other's name.
  EXPECT_FALSE(load(noResult, TBlockBuilder().Bytes("Data", good).Block()));
  EXPECT_EQ(noResult.Data.Name, "old");
  TCommCommandFailoverServerMonitor beyondTable;
  // An integer outside the error table fails, and so does the error given by its name.
  EXPECT_FALSE(load(beyondTable, TBlockBuilder().Bytes("Data", good).Integer("RegistrationError", 1000).Block()));
  TCommCommandFailoverServerMonitor asName;
  EXPECT_FALSE(load(asName, TBlockBuilder().Bytes("Data", good).String("RegistrationError", "reNoRights").Block()));
  // With it, the monitor's reading is the result.
  TCommCommandFailoverServerMonitor noData;
  // RegistrationError alone is not enough; a missing Data block fails the load.
  EXPECT_FALSE(load(noData, TBlockBuilder().Integer("RegistrationError", 0).Block()));
  TCommCommandFailoverServerMonitor withResult;
  EXPECT_TRUE(load(withResult, TBlockBuilder().Integer("RegistrationError", reNoRights).Bytes("Data", good).Block()));
  EXPECT_EQ(withResult.RegistrationError, reNoRights);
  EXPECT_EQ(withResult.Data.Name, "HQ");

  // The request carries the monitor only.
  TCommCommandSetFailoverServerMonitor set;
  set.Data = SampleMonitor();
  // The set request saves only the monitor, with no registration result.
  EXPECT_EQ(Layout(SavedBlock(set)), "Data:Bytes");
  TCommCommandSetFailoverServerMonitor setBack;
  EXPECT_TRUE(load(setBack, TBlockBuilder().Bytes("Data", good).Block()));
  EXPECT_FALSE(load(setBack, TBlockBuilder().Block()));

  // The started-monitoring notice: texts optional, the list's reading decides.
  TCommCommandFailoverStartedMonitoringServer started;
  started.ServerID = "kept?";
  // An empty block succeeds: the texts reset to empty and the object list ends empty.
  EXPECT_TRUE(load(started, TBlockBuilder().Block()));
  EXPECT_EQ(started.ServerID, "");
  EXPECT_EQ(started.Objects.Count(), 0);
  // An impossible object count fails the load. Auth was already read by then, and the list ends
  // empty.
  EXPECT_FALSE(load(started, TBlockBuilder().String("Auth", "token").Bytes(
                                 "Objects", CompressBytes(TBlockBuilder().Integer("CO", 2147483647).Block())).Block()));
  EXPECT_EQ(started.Auth, "token");
  EXPECT_EQ(started.Objects.Count(), 0);
}

}  // namespace
}  // namespace roamlens
