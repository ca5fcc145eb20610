/*
 * Checks that the global events module registers exactly one class,
 * TCommCommandTriggerGlobalEvent, and that startup adds that registration. It also checks that the
 * command's Event identifier round-trips through the registry and a frame, and that it is written
 * as a String param.
 */
#include "UGlobalEventsLibrary.h"

#include <gtest/gtest.h>

#include <memory>

#include "UCommandTestKit.h"

namespace roamlens {
namespace {

using namespace testkit;

// The last class of the fuzz target's class list.
constexpr size_t GlobalEventsSeedOffset = 126;

TEST(GlobalEventsLibrary, RegistrationAndRoundTrip) {
  ExpectModuleRegistration(RegisterGlobalEventsCommands, {"TCommCommandTriggerGlobalEvent"});
  ExpectStartupAddsRegistration(RegisterGlobalEventsLibraryStartup, RegisterGlobalEventsCommands);
  const auto make = [] {
    auto c = std::make_unique<TCommCommandTriggerGlobalEvent>();
    c->Event = TTUID::CreateNew("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    return c;
  };
  ExpectModuleRoundTrips<TGlobalEventsCommands>(RegisterGlobalEventsCommands, GlobalEventsSeedOffset, {{make, "Event:String"}});

  const std::unique_ptr<TCommCommandTriggerGlobalEvent> trigger = make();

  TCommParams params;
  ASSERT_TRUE(trigger->SaveParams(params));
  // The identifier is created from lowercase text, but the saved String is its uppercase form, so
  // the text itself does not survive, only the identifier's value.
  EXPECT_EQ(params.ReadStringParam("Event"), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  const std::unique_ptr<TCommCommand> received = ThroughFrame(*trigger);
  EXPECT_EQ(As<TCommCommandTriggerGlobalEvent>(received).Event, trigger->Event);
}

}  // namespace
}  // namespace roamlens
