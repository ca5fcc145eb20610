/*
 * Covers the IO device library. It tests the flat configuration record with its encrypted
 * credentials, its older action layout and its required keys, then the status record and its
 * counted list, then the twelve device commands carried through the frame codec. A sample device
 * fills every section, including failure and restored communication actions built from one
 * send-message action each, so layouts and round trips can be compared key by key. Test support
 * helpers drop or replace single parameters in a serialized block to show where reading stops. The
 * command tests register the classes once, then check their order and the error on a second
 * registration.
 */
#include "UIODevicesLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UBlockEditing.h"
#include "UCommandFrames.h"
#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UModelTestSupport.h"
#include "UPackedStrings.h"

namespace roamlens {
namespace {

using model_test::As;
using model_test::EditBlock;
using model_test::Layout;
using model_test::Parse;
using model_test::ThroughFrame;
using model_test::WithoutParam;
using Keys = std::vector<std::string>;

// Builds actions holding one send-message record whose text and user group both carry the group
// name, so failure and restored actions can be told apart after a read.
TEventActions ActionsForGroup(const std::string& group) {
  TEventActions actions;
  actions.SetDefaults();
  TEventActionRecordArray records(1);
  records[0].ActionType = TEventActionType::eaSendMessage;
  TEventActionSendMessageData message;
  message.SetDefaults();
  message.MessageText = "device " + group;
  records[0].ActionData = message.Serialize();
  actions.SetActions(records);
  actions.Receivers.UserGroups = group;
  return actions;
}

// Sets a value in every section, with negative coordinates and a port state of -1, so sign
// handling and the float keys show up in the round trip.
TIODeviceData SampleDevice() {
  TIODeviceData d;
  d.General.Name = "Box";
  d.General.Description = "dock";
  d.General.Manufacturer = "Acme";
  d.General.Model = "IO-8";
  d.General.Firmware = "1.4";
  d.General.InputPorts = 8;
  d.General.OutputPorts = 4;
  d.General.ConnectionAddress = "10.0.0.8";
  d.General.ConnectionPort = 502;
  d.General.ConnectionUser.SetText("operator");
  d.General.ConnectionPass.SetText("s3cret");
  d.General.ConnectionUseSSL = true;
  d.General.Latitude = -23.5f;
  d.General.Longitude = -46.25f;
  d.General.Activate = true;
  d.IO.InputEvents = "in1;in2";
  d.IO.InputPooling = 250;
  d.IO.InputTimeout = 9000;
  d.IO.IgnoreFirstState = true;
  d.IO.OutputActions = "out";
  d.IO.VPorts.DigitalPortCount = 6;
  d.IO.VPorts.DigitalPortState = -1;
  d.Events.Communication.Failure.Activate = true;
  d.Events.Communication.Failure.FailureTime = 30;
  d.Events.Communication.Failure.Retrigger = true;
  d.Events.Communication.Failure.EventActions = ActionsForGroup("failure");
  d.Events.Communication.Restored.Activate = true;
  d.Events.Communication.Restored.TriggerOnFailureOnly = true;
  d.Events.Communication.Restored.EventActions = ActionsForGroup("restored");
  d.Schedulings.InputEvents = {9, 8, 7};
  return d;
}

// ---- The configuration record ----------------------------------------------------------------

TEST(IODeviceData, WritesOneFlatSetWithEncryptedCredentials) {
  const TBytes block = SampleDevice().Serialize();
  // The device writes one flat key set rather than a nested block per section; the virtual ports
  // use the prefix scheme of TVirtualIOData with "VPT", and EFEA, CREV and SEV are the only byte
  // keys.
  EXPECT_EQ(Layout(block),
            (Keys{"GNO:S", "GDE:S", "GFB:S", "GMD:S", "GFM:S", "GNE:I", "GNS:I", "GIP:S", "GPT:I", "GUS:S", "GSE:S",
                  "GSL:B", "GAT:B", "GLA:F", "GLO:F", "IOE:S", "IOP:I", "IOT:I", "IFS:B", "IOS:S",
                  "VPTDigitalPortCount:I", "VPTDigitalPortState:I", "EFV:B", "EFFT:I", "EFRT:B", "EFEA:Y", "CRA:B",
                  "CRTF:B", "CREV:Y", "SEV:Y"}));
  auto params = Parse(block);
  const std::string user = params->ReadStringParam("GUS");
  const std::string pass = params->ReadStringParam("GSE");
  // Both credentials are stored as encrypted strings, and the password's clear text appears
  // nowhere in its stored value.
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(user));
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(pass));
  EXPECT_EQ(pass.find("s3cret"), std::string::npos);
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(pass), "s3cret");
  EXPECT_EQ(params->ReadIntegerParam("VPTDigitalPortState"), -1);
}

TEST(IODeviceData, ReadsBackWhatItWrote) {
  const TBytes block = SampleDevice().Serialize();
  TIODeviceData read;
  ASSERT_TRUE(read.Deserialize(block));
  // Writing the read record again gives identical bytes, so the round trip drops, adds and
  // reorders no key.
  EXPECT_EQ(read.Serialize(), block);
  EXPECT_EQ(read.General.ConnectionUser.Text(), "operator");
  EXPECT_EQ(read.General.ConnectionPass.Text(), "s3cret");
  EXPECT_FLOAT_EQ(read.General.Latitude, -23.5f);
  EXPECT_FLOAT_EQ(read.General.Longitude, -46.25f);
  EXPECT_TRUE(read.General.Activate);
  EXPECT_EQ(read.IO.VPorts.DigitalPortState, -1);
  EXPECT_EQ(read.Events.Communication.Failure.EventActions.Receivers.UserGroups, "failure");
  EXPECT_EQ(read.Events.Communication.Restored.EventActions.Actions,
            SampleDevice().Events.Communication.Restored.EventActions.Actions);
  EXPECT_EQ(read.Schedulings.InputEvents, (TBytes{9, 8, 7}));

  // Plain credentials (no "EV1:" element) are taken as they are.
  const TBytes plain = EditBlock(block, "GSE", [](TCommParams& p) { p.CreateStringParam("GSE", "plain pass"); });
  ASSERT_TRUE(read.Deserialize(plain));
  EXPECT_EQ(read.General.ConnectionPass.Text(), "plain pass");
}

TEST(IODeviceData, ReadsTheOlderLayoutOfTheCommunicationActions) {
  // Builds the older form as packed "ME:" and "AR:" entries, compressed into Base64 text.
  const std::string older = PackStrings({"ME:" + PackStrings({"AT:1", "DME:lost"}), "AR:" + PackStrings({"USR:ops"})});
  // The failure actions lose their current byte key EFEA and get the older text under EFA, while
  // the restored actions keep the key CREV but now hold the text form.
  TBytes block = WithoutParam(SampleDevice().Serialize(), "EFEA");
  {
    TCommParams params;
    params.Deserialize(block);
    params.CreateStringParam("EFA", CompressTextToBase64(older));
    block = params.Serialize();
  }
  block = EditBlock(block, "CREV", [&](TCommParams& p) { p.CreateStringParam("CREV", CompressTextToBase64(older)); });
  TIODeviceData read;
  ASSERT_TRUE(read.Deserialize(block));
  // Both older texts are turned into the current list form: a Count of 1 and one item, numbered
  // from Item1, whose ActionType reads "SEND_MESSAGE", with Users taken from the USR entry.
  for (const TEventActions* actions :
       {&read.Events.Communication.Failure.EventActions, &read.Events.Communication.Restored.EventActions}) {
    EXPECT_EQ(actions->Receivers.Users, "ops");
    auto list = Parse(actions->Actions);
    ASSERT_EQ(list->ReadIntegerParam("Count"), 1);
    EXPECT_EQ(Parse(list->ReadBytesParam("Item1"))->ReadStringParam("ActionType"), "SEND_MESSAGE");
  }
  // The current form wins over the older text when both are there.
  TCommParams both;
  both.Deserialize(SampleDevice().Serialize());
  both.CreateStringParam("EFA", CompressTextToBase64(older));
  ASSERT_TRUE(read.Deserialize(both.Serialize()));
  EXPECT_EQ(read.Events.Communication.Failure.EventActions.Receivers.UserGroups, "failure");
}

TEST(IODeviceData, RequiredKeysEndTheReadingThere) {
  const TBytes block = SampleDevice().Serialize();
  struct Case {
    const char* key;
    std::function<void(TCommParams&)> replacement;  // empty: left out
  };
  // Each listed key is required, so leaving it out makes the read fail; the two mistyped rows show
  // that only the expected number kind counts.
  const Case cases[] = {
      {"GNE", {}},  {"GNS", {}}, {"GPT", {}}, {"GLA", {}}, {"GLO", {}}, {"IOP", {}}, {"IOT", {}}, {"EFFT", {}},
      // A position written as another number kind is as good as missing.
      {"GLA", [](TCommParams& p) { p.CreateDoubleParam("GLA", 1.5); }},
      {"IOT", [](TCommParams& p) { p.CreateStringParam("IOT", "9000"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.replacement ? " mistyped" : " missing"));
    TIODeviceData read;
    EXPECT_FALSE(read.Deserialize(EditBlock(block, c.key, c.replacement)));
    EXPECT_EQ(read.General.Name, "Box");  // read before any required key
    EXPECT_TRUE(read.Schedulings.InputEvents.empty());  // the last key is never reached
  }

  // Without "GLA": the keys before it hold their new values, "GAT" (read after "GLO") does not.
  TIODeviceData read;
  EXPECT_FALSE(read.Deserialize(WithoutParam(block, "GLA")));
  EXPECT_TRUE(read.General.ConnectionUseSSL);
  EXPECT_EQ(read.General.ConnectionPass.Text(), "s3cret");
  EXPECT_FALSE(read.General.Activate);

  // Bytes that are no block read as an empty set, which fails at "GNE".
  EXPECT_FALSE(TIODeviceData().Deserialize(TBytes{0xFF, 0x00}));
}

// ---- Status ----------------------------------------------------------------------------------

TIODeviceStatusData SampleStatus(const std::string& name) {
  // ActiveTime is above the 32-bit range and InactivityTime is negative, so both 64-bit keys carry
  // values a narrower or unsigned kind would not hold.
  TIODeviceStatusData s;
  s.Name = name;
  s.Description = "d";
  s.Model = "IO-8";
  s.Working = true;
  s.IPAddress = "10.0.0.8";
  s.ActiveTime = 5'000'000'000;
  s.InactivityTime = -3;
  s.IOPortStates = {"on", "off", "unknown"};
  s.SchedulingState = 2;
  return s;
}

TEST(IODeviceStatusData, EveryKeyIsRequired) {
  const TBytes block = SampleStatus("Box").Serialize();
  const Keys layout = Layout(block);
  // Port states are written as one key each, IOPort0, IOPort1, ... in list order, and the two
  // times with the 64-bit integer kind.
  EXPECT_EQ(layout, (Keys{"Name:S", "Description:S", "Model:S", "Working:B", "IPAddress:S", "ActiveTime:ptInt64",
                          "InactivityTime:ptInt64", "IOPort0:S", "IOPort1:S", "IOPort2:S", "SchedulingState:I"}));
  TIODeviceStatusData read;
  ASSERT_TRUE(read.Deserialize(block));
  EXPECT_EQ(read.Serialize(), block);
  EXPECT_EQ(read.IOPortStates[2], "unknown");
  EXPECT_EQ(read.ActiveTime, 5'000'000'000);

  // Dropping any single key, port keys and SchedulingState included, fails the read.
  for (const auto& entry : layout) {
    const std::string key = entry.substr(0, entry.find(':'));
    SCOPED_TRACE(key);
    EXPECT_FALSE(TIODeviceStatusData().Deserialize(WithoutParam(block, key)));
  }
  // An ActiveTime stored with the plain integer kind instead of the 64-bit kind is refused like a
  // missing key.
  EXPECT_FALSE(TIODeviceStatusData().Deserialize(
      EditBlock(block, "ActiveTime", [](TCommParams& p) { p.CreateIntegerParam("ActiveTime", 1); })));
}

TEST(IODeviceStatusDataList, TravelsAsAListAndRefusesCountsItCannotHold) {
  TIODeviceStatusDataList list;
  list.Add(SampleStatus("a"));
  list.Add(SampleStatus("b"));
  const TBytes block = list.Serialize();
  EXPECT_EQ(Layout(block), (Keys{"CO:I", "REC0:Y", "REC1:Y"}));
  TIODeviceStatusDataList read;
  ASSERT_TRUE(read.Deserialize(block));
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read[1].Name, "b");

  // Both counts exceed the records the block holds; the read fails without growing the list to the
  // announced size.
  for (int32_t count : {std::numeric_limits<int32_t>::max(), 3}) {
    SCOPED_TRACE(count);
    const TBytes damaged = EditBlock(block, "CO", [&](TCommParams& p) { p.CreateIntegerParam("CO", count); });
    EXPECT_FALSE(read.Deserialize(damaged));
    EXPECT_EQ(read.Count(), 2);  // the announced items that were there
  }
}

// ---- Commands --------------------------------------------------------------------------------

void EnsureIODeviceCommandsRegistered() {
  // Registers only when the status command's class is not yet in the shared mapping, since a
  // second registration raises.
  if (!CommandMapping().LocateCommandClass(TCommCommandIODevicesStatus::ClassName)) RegisterIODeviceCommands();
}

TEST(IODeviceCommands, EachClassTravelsThroughTheFrameCodec) {
  EnsureIODeviceCommandsRegistered();
  // Each row builds one command, gives the expected parameter layout (empty for the two requests
  // without fields), and optionally checks fields after the frame round trip.
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    Keys layout;
    std::function<void(const std::unique_ptr<TCommCommand>&)> check;
  };
  const Case cases[] = {
      {[] { return std::make_unique<TCommCommandGetIODevicesList>(); }, {}, {}},
      {[] {
         auto c = std::make_unique<TCommCommandIODevicesList>();
         TSerializableObjectDescriptionListRecord r;
         r.Name = "Box";
         c->List.Add(r);
         return c;
       },
       {"List:Y"},
       [](const auto& m) { EXPECT_EQ(As<TCommCommandIODevicesList>(m).List[0].Name, "Box"); }},
      {[] {
         auto c = std::make_unique<TCommCommandGetIODeviceData>();
         c->Device = "Box";
         return c;
       },
       {"Device:S"},
       [](const auto& m) { EXPECT_EQ(As<TCommCommandGetIODeviceData>(m).Device, "Box"); }},
      {[] {
         auto c = std::make_unique<TCommCommandIODeviceData>();
         c->Data = SampleDevice();
         // RegistrationError is set to a value other than the default so the check can show that
         // the Data command writes only its Data key.
         c->RegistrationError = reObjectNotFound;
         return c;
       },
       {"Data:Y"},
       [](const auto& m) {
         const auto& c = As<TCommCommandIODeviceData>(m);
         EXPECT_EQ(c.Data.General.ConnectionPass.Text(), "s3cret");
         EXPECT_EQ(c.RegistrationError, reNone);  // not carried
       }},
      {[] {
         auto c = std::make_unique<TCommCommandSetIODeviceData>();
         c->Data = SampleDevice();
         return c;
       },
       {"Data:Y"},
       [](const auto& m) { EXPECT_EQ(As<TCommCommandSetIODeviceData>(m).Data.General.Name, "Box"); }},
      {[] {
         auto c = std::make_unique<TCommCommandDelIODevices>();
         c->Devices = "a,b";
         return c;
       },
       {"Devices:S"},
       [](const auto& m) { EXPECT_EQ(As<TCommCommandDelIODevices>(m).Devices, "a,b"); }},
      {[] {
         auto c = std::make_unique<TCommCommandIODeviceOK>();
         // For the OK command, RegistrationError is its one key and travels as a string.
         c->RegistrationError = reNoRights;
         return c;
       },
       {"RegistrationError:S"},
       [](const auto& m) { EXPECT_EQ(As<TCommCommandIODeviceOK>(m).RegistrationError, reNoRights); }},
      {[] {
         auto c = std::make_unique<TCommCommandSetIODevicesActive>();
         c->Devices = "a";
         c->Active = true;
         return c;
       },
       {"Devices:S", "Active:S"},
       [](const auto& m) { EXPECT_TRUE(As<TCommCommandSetIODevicesActive>(m).Active); }},
      {[] {
         auto c = std::make_unique<TCommCommandSetIODevicesEventScheduling>();
         c->Devices = "a";
         c->Scheduling = {1, 2, 3};
         return c;
       },
       {"Devices:S", "Scheduling:Y"},
       [](const auto& m) {
         EXPECT_EQ(As<TCommCommandSetIODevicesEventScheduling>(m).Scheduling, (TBytes{1, 2, 3}));
       }},
      {[] {
         auto c = std::make_unique<TCommCommandSetIODevicesCommunicationEvent>();
         c->Devices = "a";
         c->EventData = SampleDevice().Events.Communication;
         return c;
       },
       {"Devices:S", "EventData:Y"},
       [](const auto& m) {
         const auto& e = As<TCommCommandSetIODevicesCommunicationEvent>(m).EventData;
         EXPECT_EQ(e.Failure.FailureTime, 30);
         EXPECT_TRUE(e.Restored.TriggerOnFailureOnly);
         EXPECT_EQ(e.Restored.EventActions.Receivers.UserGroups, "restored");
         // Records travel field by field: Booleans as "True"/"False", nested records as blocks.
         auto event = Parse(m->GetParams().ReadBytesParam("EventData"));
         EXPECT_EQ(Layout(event->ReadBytesParam("Failure")),
                   (Keys{"Activate:S", "FailureTime:I", "Retrigger:S", "EventActions:Y"}));
         EXPECT_EQ(Layout(event->ReadBytesParam("Restored")),
                   (Keys{"Activate:S", "TriggerOnFailureOnly:S", "EventActions:Y"}));
       }},
      {[] { return std::make_unique<TCommCommandGetIODevicesStatus>(); }, {}, {}},
      {[] {
         auto c = std::make_unique<TCommCommandIODevicesStatus>();
         c->Status.Add(SampleStatus("Box"));
         return c;
       },
       {"Status:Y"},
       [](const auto& m) { EXPECT_EQ(As<TCommCommandIODevicesStatus>(m).Status[0].IOPortStates[0], "on"); }},
  };
  // The row count is pinned at twelve, one per registered device command.
  ASSERT_EQ(std::size(cases), 12u);
  testkit::ForEachListedRow<TIODeviceCommands>(cases, [](const Case& c) {
    auto command = c.make();
    const std::string name(command->CommandName());
    EXPECT_EQ(Layout(command->GetParams().Serialize()), c.layout);
    // The decoded command must report the same name as the one encoded, showing that the registry
    // found the matching class.
    const auto made = ThroughFrame(*command);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->CommandName(), name);
    if (c.check) c.check(made);
  });
}

TEST(IODeviceCommands, RegisteredInTheirOrder) {
  EnsureIODeviceCommandsRegistered();
  const std::vector<std::string_view> names = {
      "TCommCommandGetIODevicesList", "TCommCommandIODevicesList", "TCommCommandGetIODeviceData",
      "TCommCommandIODeviceData", "TCommCommandSetIODeviceData", "TCommCommandDelIODevices", "TCommCommandIODeviceOK",
      "TCommCommandSetIODevicesActive", "TCommCommandSetIODevicesEventScheduling",
      "TCommCommandSetIODevicesCommunicationEvent", "TCommCommandGetIODevicesStatus", "TCommCommandIODevicesStatus"};
  EXPECT_EQ(TIODeviceCommands::Names(), names);
  for (const std::string_view name : names) {
    const TCommCommandClass found = CommandMapping().LocateCommandClass(AnsiLowerCase(name));
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->Create()->CommandName(), name);
  }
  // A second run stops at the first class of the order.
  try {
    RegisterIODeviceCommands();
    FAIL() << "a second registration must fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Command TCommCommandGetIODevicesList already registered");
  }
}

TEST(IODeviceCommands, DataCommandsLoadOnlyAWholeRecord) {
  // A record without "GNE" does not load.
  TCommParams params;
  params.CreateBytesParam("Data", WithoutParam(SampleDevice().Serialize(), "GNE"));
  TCommCommandIODeviceData command;
  EXPECT_FALSE(command.LoadParams(params));
  // An empty parameter set fails too, whereas the event list accepts an empty set as no events.
  TCommParams none;
  EXPECT_FALSE(command.LoadParams(none));

  // The Set command's frame equals the plain command's but for the name.
  TCommCommandIODeviceData plain;
  TCommCommandSetIODeviceData set;
  plain.Data = SampleDevice();
  set.Data = SampleDevice();
  EXPECT_EQ(plain.GetParams().Serialize(), set.GetParams().Serialize());
  EXPECT_EQ(EncodeCommandFrame("TCommCommandSetIODeviceData", &plain.GetParams()),
            EncodeCommandFrame(set.CommandName(), &set.GetParams()));
}

TEST(IODeviceCommands, StatusIsAPlainListBlock) {
  // A fresh status command still writes a Status block holding CO set to 0.
  TCommCommandIODevicesStatus empty;
  auto status = Parse(empty.GetParams().ReadBytesParam("Status"));
  EXPECT_EQ(Layout(empty.GetParams().ReadBytesParam("Status")), (Keys{"CO:I"}));
  EXPECT_EQ(status->ReadIntegerParam("CO"), 0);

  TCommParams damaged;
  TCommParams list;
  list.CreateIntegerParam("CO", std::numeric_limits<int32_t>::max());
  damaged.CreateBytesParam("Status", list.Serialize());
  TCommCommandIODevicesStatus read;
  // An oversized count with no records fails the load and leaves the status list empty.
  EXPECT_FALSE(read.LoadParams(damaged));
  EXPECT_EQ(read.Status.Count(), 0);
}

}  // namespace
}  // namespace roamlens
