/*
 * Tests the server health monitor module: its four registered classes, the startup registration,
 * and round trips with fuzz seeds at HealthMonitorSeedOffset. It also checks the field-by-field
 * layout of the health settings block. Booleans are written as "True" or "False" strings, and the
 * settings that the CPU and RAM fields, and the set that follows a frame round trip, keep their
 * values.
 */
#include "UServerHealthMonitorLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "UCommandTestKit.h"
#include "URecordSerialization.h"

namespace roamlens {
namespace {

using namespace testkit;

// The client object status classes follow playback in the fuzz target's class list; these come
// after them.
constexpr size_t HealthMonitorSeedOffset = 111;

// The kind byte and the user name differ for each of the four action sets, so mixing them up after
// a round trip would show.
TEventActions Actions(uint8_t Kind, const char* Users) {
  TEventActions actions;
  actions.Actions = {Kind, 0xAA, 0x55};
  actions.Receivers.UserGroups = "operators";
  actions.Receivers.Users = Users;
  return actions;
}

// Every field is set, and the Booleans mix true and false so both "True" and "False" appear in the
// saved block.
TServerConfigHealthEvents SampleHealthEvents() {
  TServerConfigHealthEvents events;
  events.CPUEventEnabled = true;
  events.CPURestoredEventEnabled = false;
  events.CPUUsageLimit = 90;
  events.CPUMinimumDuration = 30;
  events.CPURetriggerInterval = 600;
  events.CPUEventActions = Actions(1, "alice");
  events.CPURestoredEventActions = Actions(2, "bob");
  events.RAMEventEnabled = false;
  events.RAMRestoredEventEnabled = true;
  events.RAMUsageLimit = 75;
  events.RAMEventActions = Actions(3, "carol");
  events.RAMRestoredEventActions = Actions(4, "dave");
  return events;
}

class ServerHealthMonitorLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureRegistered(RegisterServerHealthMonitorCommands, TCommCommandSetServerHealthMonitorResponse::ClassName);
  }
};

TEST_F(ServerHealthMonitorLibrary, RegistrationAndRoundTrips) {
  ExpectModuleRegistration(RegisterServerHealthMonitorCommands,
                           {"TCommCommandGetServerHealthMonitor", "TCommCommandGetServerHealthMonitorResponse",
                            "TCommCommandSetServerHealthMonitor", "TCommCommandSetServerHealthMonitorResponse"});
  ExpectStartupAddsRegistration(RegisterServerHealthMonitorLibraryStartup, RegisterServerHealthMonitorCommands);

  // Rows of a builder and the expected top-level layout, run and seeded by ExpectModuleRoundTrips.
  const std::vector<TRoundTripCase> cases = {
      {[] { return std::make_unique<TCommCommandGetServerHealthMonitor>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandGetServerHealthMonitorResponse>();
         c->Data = SampleHealthEvents();
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandSetServerHealthMonitor>();
         c->Data = SampleHealthEvents();
         // Changing RAMUsageLimit to 50 makes the set row differ from the response row, and the
         // value read after the frame must be 50.
         c->Data.RAMUsageLimit = 50;
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandSetServerHealthMonitorResponse>();
         c->OK = true;
         return c;
       },
       "OK:String"},
  };
  ExpectModuleRoundTrips<TServerHealthMonitorCommands>(RegisterServerHealthMonitorCommands, HealthMonitorSeedOffset, cases);

  // The settings travel field by field: Booleans as their names, each set of actions as a block of
  // "Actions" and "Receivers".
  const std::unique_ptr<TCommCommand> set = cases[2].make();
  TCommParams params;
  ASSERT_TRUE(set->SaveParams(params));
  const TBytes data = params.ReadBytesParam("Data");
  EXPECT_EQ(Layout(data),
            "CPUEventEnabled:String CPURestoredEventEnabled:String CPUUsageLimit:Integer "
            "CPUMinimumDuration:Integer CPURetriggerInterval:Integer CPUEventActions:Bytes "
            "CPURestoredEventActions:Bytes RAMEventEnabled:String RAMRestoredEventEnabled:String "
            "RAMUsageLimit:Integer RAMEventActions:Bytes RAMRestoredEventActions:Bytes");
  TCommParams dataParams;
  ASSERT_TRUE(dataParams.Deserialize(data));
  EXPECT_EQ(dataParams.ReadStringParam("CPUEventEnabled"), "True");
  EXPECT_EQ(dataParams.ReadStringParam("CPURestoredEventEnabled"), "False");

  // Sends the set command through a frame and checks fields from both halves: the CPU and RAM
  // Booleans, integers, action bytes and receivers.
  const std::unique_ptr<TCommCommand> received = ThroughFrame(*set);
  const TServerConfigHealthEvents& back = As<TCommCommandSetServerHealthMonitor>(received).Data;
  EXPECT_TRUE(back.CPUEventEnabled);
  EXPECT_TRUE(back.RAMRestoredEventEnabled);
  EXPECT_EQ(back.CPURetriggerInterval, 600);
  EXPECT_EQ(back.RAMUsageLimit, 50);
  EXPECT_EQ(back.CPURestoredEventActions.Actions, SampleHealthEvents().CPURestoredEventActions.Actions);
  EXPECT_EQ(back.RAMRestoredEventActions.Receivers.Users, "dave");

  // "OK" is a String.
  TCommCommandSetServerHealthMonitorResponse response;
  // Set to false so the saved String shows "False" rather than the value true used in the
  // round-trip row.
  response.OK = false;
  TCommParams okParams;
  ASSERT_TRUE(response.SaveParams(okParams));
  EXPECT_EQ(okParams.ReadStringParam("OK"), "False");
}

}  // namespace
}  // namespace roamlens
