/*
 * Checks the MCS command set at the protocol level, without sockets. It checks that every command
 * is registered under its class name, that each one survives a round trip through an encoded
 * frame, and what parameter layouts the status, device and configuration commands use. It also
 * checks that damaged or missing blocks are refused or marked rather than read as defaults.
 * SampleConfig and Connection fill in values that differ from the defaults, so a field that fails
 * to travel shows up.
 */
#include "UMobileCameraServerCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"

namespace roamlens {
namespace {

using testkit::As;
using testkit::ThroughFrame;

// Changes fields in every section away from their defaults, so a round trip that loses a field
// cannot pass by coincidence; the password contains escaped high bytes that must come back
// unchanged.
TMobileCameraServerConfigData SampleConfig() {
  TMobileCameraServerConfigData config;
  config.SetDefaults();
  config.General.AdminPassword = "s3cr\xC3\xA9t";
  config.General.SaveAdminPassword = true;
  config.Network.AdminPort = 9650;
  config.Network.SSL.UseSSL = true;
  config.Network.SSL.StreamPort = 9452;
  config.Network.SSL.MaxVersion = TSSLVersionMethod::sslVerTLS1_3;
  config.Streaming.WaitingInputMessage = false;
  config.Advanced.DoNotShowCameraList = true;
  return config;
}

TMobileCameraServerDeviceConnectionInfo Connection(int32_t id, std::string device, int32_t traffic) {
  TMobileCameraServerDeviceConnectionInfo info;
  info.ID = id;
  info.Device = std::move(device);
  info.Address = "10.0.0." + std::to_string(id + 1);
  info.Traffic = traffic;
  info.ConnectionTime = 4000000000u + static_cast<uint32_t>(id);
  return info;
}

TEST(MCSCommands, EveryCommandIsRegisteredOnceUnderItsClassName) {
  testkit::EnsureRegistered(RegisterMCSCommands, TCommCommandMCSLogin::ClassName);
  const char* names[] = {"TCommCommandMCSLoginRequired", "TCommCommandMCSLogin", "TCommCommandMCSLoginResponse",
                         "TCommCommandMCSPing", "TCommCommandMCSPong", "TCommCommandMCSGetMobileDeviceList",
                         "TCommCommandMCSMobileDeviceList", "TCommCommandMCSGetMobileDevice",
                         "TCommCommandMCSMobileDevice", "TCommCommandMCSSetMobileDevice",
                         "TCommCommandMCSDelMobileDevice", "TCommCommandMCSMobileDeviceResponse",
                         "TCommCommandMCSSetMobileDeviceActive", "TCommCommandMCSGetConfig", "TCommCommandMCSConfig",
                         "TCommCommandMCSSetConfig", "TCommCommandMCSSetConfigResponse",
                         "TCommCommandMCSResetAdminPassword", "TCommCommandMCSResetAdminPasswordResponse",
                         "TCommCommandMCSGetStatus", "TCommCommandMCSStatus"};
  // The list must equal TMCSCommands::Names in content and order.
  EXPECT_EQ(TMCSCommands::Names(), std::vector<std::string_view>(std::begin(names), std::end(names)));
  for (const char* name : names) {
    // Classes are looked up by the lowercase name, and each class must create a command that
    // reports its mixed-case name.
    const TCommCommandClass found = CommandMapping().LocateCommandClass(AnsiLowerCase(name));
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->Name, name);
    EXPECT_EQ(found->Create()->CommandName(), name);
  }
  // Registering the set again must throw, and the error names the first command in the list.
  try {
    RegisterMCSCommands();
    FAIL() << "a second registration must fail";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Command TCommCommandMCSLoginRequired already registered");
  }
}

TEST(MCSCommands, EveryCommandSurvivesTheFrameRoundTrip) {
  testkit::EnsureRegistered(RegisterMCSCommands, TCommCommandMCSLogin::ClassName);
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    std::function<void(const std::unique_ptr<TCommCommand>&)> check;
  };
  // One case per command: make builds the command sent, and check inspects the command decoded on
  // the other side.
  const std::vector<Case> cases = {
      {[] { return std::make_unique<TCommCommandMCSLoginRequired>("0123456789ABCDEF0123456789ABCDEF", "TELVARIS 7.4.2 Final"); },
       [](const auto& c) {
         EXPECT_EQ(As<TCommCommandMCSLoginRequired>(c).NOnce, "0123456789ABCDEF0123456789ABCDEF");
         EXPECT_EQ(As<TCommCommandMCSLoginRequired>(c).Version, "TELVARIS 7.4.2 Final");
       }},
      {[] {
         auto login = std::make_unique<TCommCommandMCSLogin>();
         login->Username = "admin";
         login->CNOnce = "cn";
         login->Auth = "AUTH";
         login->Version = "v";
         return login;
       },
       [](const auto& c) {
         const auto& login = As<TCommCommandMCSLogin>(c);
         // Joins the four fields so that one comparison checks them all.
         EXPECT_EQ(login.Username + login.CNOnce + login.Auth + login.Version, "admincnAUTHv");
       }},
      {[] { return std::make_unique<TCommCommandMCSLoginResponse>(true); },
       [](const auto& c) { EXPECT_TRUE(As<TCommCommandMCSLoginResponse>(c).OK); }},
      {[] { return std::make_unique<TCommCommandMCSPing>(); }, [](const auto& c) { As<TCommCommandMCSPing>(c); }},
      {[] { return std::make_unique<TCommCommandMCSPong>(); }, [](const auto& c) { As<TCommCommandMCSPong>(c); }},
      {[] { return std::make_unique<TCommCommandMCSGetMobileDeviceList>(); },
       [](const auto& c) { As<TCommCommandMCSGetMobileDeviceList>(c); }},
      {[] {
         auto list = std::make_unique<TCommCommandMCSMobileDeviceList>();
         TSerializableObjectDescriptionListRecord record;
         list->List.Add(record.SetData(TTUID(), "Phone1", "hall", {}));
         list->List.Add(record.SetData(TTUID(), "Phone2", "", {}));
         return list;
       },
       [](const auto& c) {
         const auto& list = As<TCommCommandMCSMobileDeviceList>(c).List;
         ASSERT_EQ(list.Count(), 2);
         EXPECT_EQ(list[0].Name, "Phone1");
         EXPECT_EQ(list[0].Description, "hall");
         EXPECT_EQ(list[1].Name, "Phone2");
       }},
      {[] {
         auto get = std::make_unique<TCommCommandMCSGetMobileDevice>();
         get->Name = "Phone1";
         return get;
       },
       [](const auto& c) { EXPECT_EQ(As<TCommCommandMCSGetMobileDevice>(c).Name, "Phone1"); }},
      {[] {
         auto device = std::make_unique<TCommCommandMCSMobileDevice>();
         device->Data.General.Name = "Phone1";
         device->Data.General.Password = "EV-like";
         device->Data.General.Active = false;
         device->RegistrationError = reErrorModifyingObject;
         return device;
       },
       [](const auto& c) {
         const auto& device = As<TCommCommandMCSMobileDevice>(c);
         EXPECT_EQ(device.RegistrationError, reErrorModifyingObject);
         EXPECT_EQ(device.Data.General.Name, "Phone1");
         EXPECT_EQ(device.Data.General.Password, "EV-like");
         EXPECT_FALSE(device.Data.General.Active);
       }},
      {[] {
         auto set = std::make_unique<TCommCommandMCSSetMobileDevice>();
         set->Data.General.Name = "Phone2";
         set->Data.General.Description = "gate";
         return set;
       },
       [](const auto& c) {
         EXPECT_EQ(As<TCommCommandMCSSetMobileDevice>(c).Data.General.Name, "Phone2");
         EXPECT_EQ(As<TCommCommandMCSSetMobileDevice>(c).Data.General.Description, "gate");
       }},
      {[] {
         auto del = std::make_unique<TCommCommandMCSDelMobileDevice>();
         del->Name = "Phone3";
         return del;
       },
       [](const auto& c) { EXPECT_EQ(As<TCommCommandMCSDelMobileDevice>(c).Name, "Phone3"); }},
      {[] {
         auto response = std::make_unique<TCommCommandMCSMobileDeviceResponse>();
         response->RegistrationError = reErrorDeletingObject;
         return response;
       },
       [](const auto& c) { EXPECT_EQ(As<TCommCommandMCSMobileDeviceResponse>(c).RegistrationError, reErrorDeletingObject); }},
      {[] {
         auto active = std::make_unique<TCommCommandMCSSetMobileDeviceActive>();
         active->Active = true;
         active->Devices = "a, b ,x";
         return active;
       },
       [](const auto& c) {
         EXPECT_TRUE(As<TCommCommandMCSSetMobileDeviceActive>(c).Active);
         EXPECT_EQ(As<TCommCommandMCSSetMobileDeviceActive>(c).Devices, "a, b ,x");
       }},
      {[] { return std::make_unique<TCommCommandMCSGetConfig>(); }, [](const auto& c) { As<TCommCommandMCSGetConfig>(c); }},
      {[] { return std::make_unique<TCommCommandMCSConfig>(SampleConfig()); },
       [](const auto& c) {
         const auto& config = As<TCommCommandMCSConfig>(c).Config;
         EXPECT_EQ(config.General.AdminPassword, "s3cr\xC3\xA9t");
         EXPECT_EQ(config.Network.AdminPort, 9650);
         EXPECT_TRUE(config.Network.SSL.UseSSL);
         EXPECT_EQ(config.Network.SSL.StreamPort, 9452);
         EXPECT_EQ(config.Network.SSL.MaxVersion, TSSLVersionMethod::sslVerTLS1_3);
         EXPECT_FALSE(config.Streaming.WaitingInputMessage);
         EXPECT_TRUE(config.Advanced.DoNotShowCameraList);
       }},
      {[] {
         auto set = std::make_unique<TCommCommandMCSSetConfig>();
         set->Config = SampleConfig();
         return set;
       },
       [](const auto& c) {
         const auto& set = As<TCommCommandMCSSetConfig>(c);
         // ConfigRead marks a Config that was decoded in full;
         // AnUnreadableConfigIsMarkedSoThatItIsNeverApplied covers the false case.
         EXPECT_TRUE(set.ConfigRead);
         EXPECT_TRUE(set.Config.General.SaveAdminPassword);
         EXPECT_EQ(set.Config.Network.AdminPort, 9650);
       }},
      {[] { return std::make_unique<TCommCommandMCSSetConfigResponse>(true); },
       [](const auto& c) { EXPECT_TRUE(As<TCommCommandMCSSetConfigResponse>(c).OK); }},
      {[] { return std::make_unique<TCommCommandMCSResetAdminPassword>(); },
       [](const auto& c) { As<TCommCommandMCSResetAdminPassword>(c); }},
      {[] { return std::make_unique<TCommCommandMCSResetAdminPasswordResponse>(true); },
       [](const auto& c) { EXPECT_TRUE(As<TCommCommandMCSResetAdminPasswordResponse>(c).OK); }},
      {[] { return std::make_unique<TCommCommandMCSGetStatus>(); }, [](const auto& c) { As<TCommCommandMCSGetStatus>(c); }},
      {[] {
         auto status = std::make_unique<TCommCommandMCSStatus>();
         status->DeviceConnections.Add(Connection(0, "Phone1", 1200));
         status->DeviceConnections.Add(Connection(1, "", 34));
         status->Status.DeviceConnections = 2;
         // TotalTraffic gives 1200 + 34 = 1234.
         status->Status.DeviceTraffic = status->DeviceConnections.TotalTraffic();
         return status;
       },
       [](const auto& c) {
         const auto& status = As<TCommCommandMCSStatus>(c);
         EXPECT_EQ(status.Status.DeviceConnections, 2);
         EXPECT_EQ(status.Status.DeviceTraffic, 1234);
         ASSERT_EQ(status.DeviceConnections.Count(), 2);
         EXPECT_EQ(status.DeviceConnections[0].Device, "Phone1");
         EXPECT_EQ(status.DeviceConnections[0].Address, "10.0.0.1");
         EXPECT_EQ(status.DeviceConnections[1].ConnectionTime, 4000000001u);
         EXPECT_EQ(status.DeviceConnections.TotalTraffic(), 1234);
       }},
  };
  // The count ties the table to the 21 names listed in the registration test.
  ASSERT_EQ(cases.size(), 21u);
  testkit::ForEachListedRow<TMCSCommands>(cases, [](const Case& c) {
    std::unique_ptr<TCommCommand> sent = c.make();
    const std::unique_ptr<TCommCommand> received = ThroughFrame(*sent);
    ASSERT_NE(received, nullptr);
    c.check(received);
  });
}

TEST(MCSCommands, AnEmptyStatusCarriesTheCompressedBlockOfAnEmptyList) {
  TCommCommandMCSStatus status;
  TCommParams& params = status.GetParams();
  // An empty list is still sent as a compressed bytes block, not left out.
  ASSERT_EQ(params.ParamType("DeviceConnections"), ptBytes);
  TCommParams list;
  ASSERT_TRUE(list.Deserialize(DecompressBytes(params.ReadBytesParam("DeviceConnections"))));
  ASSERT_EQ(list.Count(), 1u);
  // The block of an empty list holds a single parameter, "CO", set to 0.
  EXPECT_EQ(list.ReadIntegerParam("CO"), 0);
  TCommParams record;
  // "Status" is a serialized record that is not compressed, with both counters at zero.
  ASSERT_TRUE(record.Deserialize(params.ReadBytesParam("Status")));
  EXPECT_EQ(record.ReadIntegerParam("DeviceConnections"), 0);
  EXPECT_EQ(record.ReadIntegerParam("DeviceTraffic"), 0);

  TCommCommandMCSStatus back;
  back.DeviceConnections.Add(Connection(0, "stale", 1));
  // Loading replaces whatever the list held, so the stale entry is gone.
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.DeviceConnections.Count(), 0);
  EXPECT_EQ(back.DeviceConnections.TotalTraffic(), 0);
}

TEST(MCSCommands, StatusListIsReadOnlyAfterItsRecordAndRefusesDamage) {
  TCommCommandMCSStatus sent;
  sent.DeviceConnections.Add(Connection(0, "Phone1", 5));
  TCommParams& good = sent.GetParams();

  // Without "Status" the list is not looked at.
  TCommParams noStatus;
  noStatus.CreateBytesParam("DeviceConnections", good.ReadBytesParam("DeviceConnections"));
  TCommCommandMCSStatus back;
  // Without "Status", LoadParams fails and the list is left untouched.
  EXPECT_FALSE(back.LoadParams(noStatus));
  EXPECT_EQ(back.DeviceConnections.Count(), 0);

  // A list announcing more entries than it holds fails.
  TCommParams damaged;
  damaged.CreateBytesParam("Status", good.ReadBytesParam("Status"));
  TCommParams shortList;
  // "CO" announces 3 entries, but the block holds none, so loading fails.
  shortList.CreateIntegerParam("CO", 3);
  damaged.CreateBytesParam("DeviceConnections", CompressBytes(shortList.Serialize()));
  EXPECT_FALSE(back.LoadParams(damaged));

  // The sum is held to the Integer range.
  TMobileCameraServerDeviceConnectionInfoList big;
  big.Add(Connection(0, "a", 2000000000));
  big.Add(Connection(1, "b", 2000000000));
  // Trace: 2000000000 + 2000000000 = 4000000000, which is clamped to 2147483647.
  EXPECT_EQ(big.TotalTraffic(), 2147483647);
}

TEST(MCSCommands, DeviceRepliesAndConfigUseTheirOwnLayouts) {
  TCommCommandMCSMobileDevice notFound;
  notFound.Data.SetDefaults();
  notFound.Data.General.Name = "Ghost";
  notFound.RegistrationError = reObjectNotFound;
  TCommParams& params = notFound.GetParams();
  // Two parameters, with "Data" first as a bytes block; "RegistrationError" is the integer 2 for
  // reObjectNotFound.
  ASSERT_EQ(params.Count(), 2u);
  EXPECT_EQ(params.Param(0).Name(), "Data");
  EXPECT_EQ(params.ParamType("Data"), ptBytes);
  EXPECT_EQ(params.ReadIntegerParam("RegistrationError"), 2);
  TCommCommandMCSMobileDevice back;
  ASSERT_TRUE(back.LoadParams(params));
  // Fields left at their defaults come back empty, and Active comes back true.
  EXPECT_EQ(back.Data.General.Name, "Ghost");
  EXPECT_EQ(back.Data.General.Description, "");
  EXPECT_EQ(back.Data.General.Password, "");
  EXPECT_TRUE(back.Data.General.Active);

  // The device response has no own layout: its result travels by member name.
  TCommCommandMCSMobileDeviceResponse response;
  response.RegistrationError = reErrorAddingObject;
  // The result is sent as the enumeration's name rather than as a number.
  EXPECT_EQ(response.GetParams().ReadStringParam("RegistrationError"), "reErrorAddingObject");

  // The configuration travels in plain text, the TLS block nested inside "Network".
  TCommCommandMCSConfig config(SampleConfig());
  TCommParams outer;
  // Config contains General and Network blocks, and SSL is nested inside Network; booleans are
  // sent as "True" and enumerations by name.
  ASSERT_TRUE(outer.Deserialize(config.GetParams().ReadBytesParam("Config")));
  TCommParams general, network, ssl;
  ASSERT_TRUE(general.Deserialize(outer.ReadBytesParam("General")));
  EXPECT_EQ(general.ReadStringParam("AdminPassword"), "s3cr\xC3\xA9t");
  ASSERT_TRUE(network.Deserialize(outer.ReadBytesParam("Network")));
  ASSERT_TRUE(ssl.Deserialize(network.ReadBytesParam("SSL")));
  EXPECT_EQ(ssl.ReadStringParam("UseSSL"), "True");
  EXPECT_EQ(ssl.ReadStringParam("MaxVersion"), "sslVerTLS1_3");
}

TEST(MCSCommands, AnUnreadableConfigIsMarkedSoThatItIsNeverApplied) {
  testkit::EnsureRegistered(RegisterMCSCommands, TCommCommandMCSLogin::ClassName);
  struct Case {
    const char* what;
    std::function<void(TCommParams&)> fill;
  };
  // Four malformed forms of the Config parameter: missing, of the wrong type, not a parameter
  // block, and a block lacking records.
  const Case cases[] = {
      {"no Config", [](TCommParams&) {}},
      {"Config of another kind", [](TCommParams& p) { p.CreateStringParam("Config", "x"); }},
      {"Config that is no block", [](TCommParams& p) { p.CreateBytesParam("Config", TBytes{1, 2, 3}); }},
      {"Config missing a record", [](TCommParams& p) {
         TCommParams partial;
         partial.CreateBytesParam("General", TCommParams().Serialize());
         p.CreateBytesParam("Config", partial.Serialize());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCommParams params;
    c.fill(params);
    // A command is still created, with ConfigRead false, so the server can answer with a refusal
    // instead of applying defaults.
    const std::unique_ptr<TCommCommand> command = CreateCommandFromFrame("TCommCommandMCSSetConfig", params);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(As<TCommCommandMCSSetConfig>(command).ConfigRead);
  }
}

}  // namespace
}  // namespace roamlens
