/*
 * Tests the users vocabulary: the length-prefixed text that carries rights per system object, in
 * plain form or compressed to Base64; the extended user and group records that embed that text;
 * the field layouts of user, group and options records; and the thirty-one user commands. The
 * sample builders set values in most nested parts of a record, so a round trip that lost a field
 * would show a difference. The fixture makes sure the commands are registered before each command
 * test. The table tests trace both the lenient and the strict paths of reading.
 */
#include "UUsersLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "URecordSerialization.h"

namespace roamlens {
namespace {

using namespace testkit;

// Module offset of the users commands in the fuzz target's class table (after the bookmark commands).
constexpr size_t UsersFuzzOffset = 59;

// Each command test starts with the module registered, checked through one of its class names,
// because round trips rebuild commands by name through the registry.
class UsersLibrary : public ::testing::Test {
protected:
  void SetUp() override { EnsureRegistered(RegisterUsersCommands, TCommCommandUsersOptions::ClassName); }
};

// Wraps entries in a list so a table row can write its rights inline.
TSystemObjectsRightsList Rights(std::vector<TSystemObjectRightsData> Entries) { return {std::move(Entries)}; }

// Sets non-default values in nested records, options and byte fields, so a round trip that dropped
// or reordered any of them fails the comparison.
TDadosUsuario SampleUser(const std::string& Name) {
  TDadosUsuario user;
  user.Usuario = Name;
  user.Senha = "sample-pass";
  user.SalvarSenha = true;
  user.Descricao = "Operator";
  user.Memo = "night shift";
  user.UserType = TUserType::utActiveDirectory;
  user.LoginRestrictions = {TBytes{1, 2, 3}, "10.0.0.0/8"};
  user.LoginOptions.BlockAccountOnInvalidPass = {true, 5};
  user.LoginOTP = {true, "otp-key"};
  user.ContaOpcoes = {true, false, true};
  user.ContaExpiracao = {true, TDateTime(46100.5)};
  user.ActiveDirectory.Domain = "CORP";
  user.Direitos.LogServidorVisualizacao = true;
  user.Direitos.RecordingLockView = true;
  user.Recursos.ScreenShot = true;
  user.Recursos.Inactivity = {true, 15};
  user.Recursos.Language = {true, "pt-BR"};
  user.Recursos.Settings = {true, TBytes{9}, true};
  user.Policies.IgnoreGroupPolicies = true;
  user.Policies.PTZ.LockPriority = 3;
  user.Policies.AccessLimit = {true, 2};
  user.OwnershipIdentification.WebCustomization = {true, "logo.png", "ACME"};
  user.OwnershipIdentification.Watermark = {true, {"CONFIDENTIAL", 0x00FF8800, 14,
                                                    TUserOwnershipIdentificationWatermarkTextPosition::wpCenter}};
  user.AuthenticationMethod = TUserAuthenticationMethod::amUsernameOrTactiva;
  user.Fingerprints = TBytes{7, 7};
  return user;
}

// Group counterpart, with one value set in each nested part; Users is a single text that joins
// names with semicolons.
TUserGroupData SampleGroup(const std::string& Name) {
  TUserGroupData group;
  group.Group = Name;
  group.Description = "Guards";
  group.Users = "ana;bob";
  group.LoginRestrictions.IPs = "192.0.2.0/24";
  group.Rights.CamerasConfig = true;
  group.ClientFeatures.NaoFechar = true;
  group.Policies.LiveView = {true, 9};
  return group;
}

// Sets both the security block and the LDAP block, so the nested LDAP layout is present when the
// options are saved.
TUsersOptions SampleOptions() {
  TUsersOptions options;
  options.Security = {true, true, true, 12};
  options.LDAP = {true, "svc-reader", "sample-ldap-pass", 60};
  return options;
}

// ---- Rights text ---------------------------------------------------------------------------

TEST(UserRightsText, PlainTextsOfThePart) {
  // Each element is written as the length of "NAME:value", a dash, then that text, so "4-CO:0" is
  // the four characters "CO:0". An empty list still carries its count.
  EXPECT_EQ(SystemObjectsRightsToText(Rights({}), false), "4-CO:0");
  // Traced: "CO:1" is 4 long. Entry 1 is "REC1:" followed by its own elements "RT:7" (the kind's
  // number), "OD:A" and "ON:B", giving 5+6+6+6 = 23 characters, hence "23-REC1:".
  EXPECT_EQ(SystemObjectsRightsToText(Rights({{TUserRightType::urCameraPlayback, "A", "B"}}), false),
            "4-CO:123-REC1:4-RT:74-OD:A4-ON:B");
  // Empty texts keep their elements: "OD:" and "ON:" are 3 long, so the entry shrinks to 5+6+5+5 =
  // 21. In the urMaps row below, "ON:" plus the two-unit character measures 5.
  EXPECT_EQ(SystemObjectsRightsToText(Rights({{TUserRightType::urCameraPlayback, "", ""}}), false),
            "4-CO:121-REC1:4-RT:73-OD:3-ON:");
  // Lengths count UTF-16 code units: a character outside the basic plane counts 2.
  EXPECT_EQ(SystemObjectsRightsToText(Rights({{TUserRightType::urMaps, "", "\xF0\x9D\x84\x9E"}}), false),
            "4-CO:123-REC1:4-RT:13-OD:5-ON:\xF0\x9D\x84\x9E");

  // The commas, the space and the wide character show that the length prefix, not a separator,
  // bounds each value.
  const TSystemObjectsRightsList two = Rights({{TUserRightType::urOperationalMaps, "id-1,id-2", "North,South"},
                                               {TUserRightType::urCameraPTZ, "id-3", "\xF0\x9D\x84\x9E gate"}});
  // Both forms must give back the same entries; compress selects compressed Base64 text on both
  // the writing and the reading side.
  for (const bool compress : {false, true}) {
    TSystemObjectsRightsList back;
    ASSERT_TRUE(SystemObjectsRightsFromText(SystemObjectsRightsToText(two, compress), compress, back));
    EXPECT_EQ(back.Rights, two.Rights);
  }
}

TEST(UserRightsText, ReadingEdgeCases) {
  // Each row records both the result and the entries left behind, because a failed read can leave
  // a partly filled list.
  struct Case {
    const char* name;
    std::string text;
    bool result;
    std::vector<TSystemObjectRightsData> entries;
  };
  // On failure, the list already holds as many entries as the count. Row 2 keeps entry 1 filled
  // and a default entry 2, and the rows that break entry 1 leave one default entry. With repeated
  // names the first CO gives count 1 and the first RT gives kind 2. RT:300 keeps 300 mod 256 = 44.
  // A count that is no number reads as none and succeeds, while a negative count fails.
  const std::vector<Case> cases = {
      {"empty text", "", true, {}},
      {"count in lower case, entry 2 missing", "4-co:223-REC1:4-RT:74-OD:A4-ON:B", false,
       {{TUserRightType::urCameraPlayback, "A", "B"}, {}}},
      {"letter in RT", "4-CO:123-REC1:4-RT:x4-OD:A4-ON:B", false, {{}}},
      {"REC1 is not REC10", "4-CO:124-REC10:4-RT:74-OD:A4-ON:B", false, {{}}},
      {"elements and items in any order, names in any case", "23-rec1:4-on:B4-od:A4-Rt:74-CO:1", true,
       {{TUserRightType::urCameraPlayback, "A", "B"}}},
      {"the first of equal names wins", "4-CO:14-CO:523-REC1:4-RT:24-OD:A4-ON:B11-REC1:4-RT:3", true,
       {{TUserRightType::urGlobalEvents, "A", "B"}}},
      {"an unknown kind keeps its byte", "4-CO:113-REC1:6-RT:300", true,
       {{static_cast<TUserRightType>(44), "", ""}}},
      {"negative count", "5-CO:-1", false, {}},
      {"count no number", "5-CO:xy", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSystemObjectsRightsList list;
    // The result and the entries are checked separately, so each row pins down both what is
    // returned and what is left.
    EXPECT_EQ(SystemObjectsRightsFromText(c.text, false, list), c.result);
    EXPECT_EQ(list.Rights, c.entries);
  }

  // Text that is no Base64 or no zlib stream reads as an empty list.
  TSystemObjectsRightsList list = Rights({{TUserRightType::urMaps, "x", "y"}});
  EXPECT_TRUE(SystemObjectsRightsFromText("not base64!", true, list));
  // The stale entry is gone: unreadable compressed text clears the list instead of keeping the old
  // contents.
  EXPECT_TRUE(list.Rights.empty());

  // Reads only the CO element, without reading any entry.
  EXPECT_EQ(SystemObjectsRightsCountFromText("4-CO:7"), 7);
  TSystemObjectRightsData entry{TUserRightType::urMaps, "kept", "kept"};
  // The entry text is malformed, and the failed read leaves the target entry as it was, as the
  // kept ObjTUIDs shows.
  EXPECT_FALSE(SystemObjectRightFromText("4-CO:113-REC1:6-RT:1x", 1, entry));
  EXPECT_EQ(entry.ObjTUIDs, "kept");
}

TEST(UserRightsText, ACountBeyondTheElementsPresentIsRefusedBeforeSizing) {
  TSystemObjectsRightsList list = Rights({{TUserRightType::urMaps, "stale", ""}});
  // Two billion entries announced with none present fails and empties the list; the count alone
  // never sizes the list.
  EXPECT_FALSE(SystemObjectsRightsFromText("13-CO:2000000000", false, list));
  EXPECT_TRUE(list.Rights.empty());
  // Compressed, the same.
  list.Rights.resize(1);
  // The list was refilled just above, so the compressed read must clear it again.
  EXPECT_FALSE(SystemObjectsRightsFromText(CompressTextToBase64("13-CO:2000000000"), true, list));
  EXPECT_TRUE(list.Rights.empty());
}

TEST(ExtendedUserInfo, CarriesTheCompressedRightsText) {
  TExtendedUserInfo info;
  info.User = "ana";
  info.Groups = "guards";
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(info.Serialize()));
  EXPECT_EQ(Layout(params), "User:String Groups:String SystemObjectsRights:String");
  // Even an empty rights list is sent, as the compressed text of "4-CO:0".
  EXPECT_EQ(DecompressTextFromBase64(params.ReadStringParam("SystemObjectsRights")), "4-CO:0");

  // Empty or missing rights: an empty list, true.
  for (const TBytes& block : {TBlockBuilder().String("User", "bob").String("SystemObjectsRights", "").Block(),
                              TBlockBuilder().String("User", "bob").Block()}) {
    // An empty rights text and an absent one both give true, and both clear the two stale entries.
    TExtendedUserInfo back;
    back.SystemObjectsRights.Rights.resize(2);
    EXPECT_TRUE(back.Deserialize(block));
    EXPECT_EQ(back.User, "bob");
    EXPECT_TRUE(back.SystemObjectsRights.Rights.empty());
  }

  TExtendedUserGroupInfo group;
  group.Group = "guards";
  // Groups carry the same compressed rights field, and it round-trips entry for entry.
  group.SystemObjectsRights = Rights({{TUserRightType::urWebPages, "w1", "Intranet"}});
  TCommParams groupParams;
  ASSERT_TRUE(groupParams.Deserialize(group.Serialize()));
  EXPECT_EQ(Layout(groupParams), "Group:String SystemObjectsRights:String");
  TExtendedUserGroupInfo groupBack;
  ASSERT_TRUE(groupBack.Deserialize(group.Serialize()));
  EXPECT_EQ(groupBack.SystemObjectsRights.Rights, group.SystemObjectsRights.Rights);
}

TEST(ExtendedUserInfo, ReceivedListsAreSortedByNameIgnoringCase) {
  TCommParams params;
  params.CreateIntegerParam("CO", 3);
  // The records arrive as bob, Alice, carol under CO and RECn parameters.
  for (const auto& [i, name] : std::vector<std::pair<int, std::string>>{{0, "bob"}, {1, "Alice"}, {2, "carol"}}) {
    TExtendedUserInfo info;
    info.User = name;
    params.CreateBytesParam("REC" + std::to_string(i), info.Serialize());
  }
  TExtendedUserInfoList list;
  // Loading orders by name ignoring case, not by arrival, so "Alice" comes first although it was
  // sent second.
  ASSERT_TRUE(list.LoadParams(params));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0).User, "Alice");
  EXPECT_EQ(list.GetItem(1).User, "bob");
  EXPECT_EQ(list.GetItem(2).User, "carol");

  TExtendedUserGroupInfoList groups;
  // Add keeps the order too, placing "alpha" before "Beta" before "zeta".
  for (const char* name : {"zeta", "Beta", "alpha"}) groups.Add(TExtendedUserGroupInfo{name, {}});
  EXPECT_EQ(groups.GetItem(0).Group, "alpha");
  EXPECT_EQ(groups.GetItem(2).Group, "zeta");
}

// ---- User records --------------------------------------------------------------------------

TEST(UserRecords, RightsTravelInFieldOrderNotInEnumerationOrder) {
  TDadosUsuario user;
  user.Direitos.LogServidorVisualizacao = true;
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(user.Serialize()));
  // A count of 18, with Usuario first and Fingerprints last, pins the field order. Booleans travel
  // as the text "True" or "False", as SalvarSenha shows.
  EXPECT_EQ(params.Count(), 18u);
  EXPECT_EQ(params.Param(0).Name(), "Usuario");
  EXPECT_EQ(params.Param(17).Name(), "Fingerprints");
  EXPECT_EQ(params.ParamType("SalvarSenha"), ptString);
  EXPECT_EQ(params.ReadStringParam("SalvarSenha"), "False");

  TCommParams rights;
  ASSERT_TRUE(rights.Deserialize(params.ReadBytesParam("Direitos")));
  // There are 46 rights fields, while the enumeration counts 47 values.
  ASSERT_EQ(rights.Count(), 46u);
  for (size_t i = 0; i < rights.Count(); ++i) {
    const std::string name = rights.Param(i).Name();
    EXPECT_EQ(rights.Param(i).ParamType(), ptString) << name;
    // Each field answers to the enumeration value "tdu" + its name.
    TDireitoUsuario value{};
    // Each field name must match an enumeration name after the prefix "tdu".
    EXPECT_TRUE(EnumFromName("tdu" + name, value)) << name;
    EXPECT_EQ(rights.ReadStringParam(name), i == 20 ? "True" : "False") << name;
  }
  // Positions differ from enumeration values: LogServidorVisualizacao is field 20 but value 29,
  // and value 21 names another right. The wire order is therefore the record's own.
  EXPECT_EQ(rights.Param(20).Name(), "LogServidorVisualizacao");
  EXPECT_EQ(EnumToName(static_cast<TDireitoUsuario>(29)), "tduLogServidorVisualizacao");
  EXPECT_EQ(EnumToName(static_cast<TDireitoUsuario>(21)), "tduAnalyticsConfigurationsConfig");
  EXPECT_EQ(EnumCount<TDireitoUsuario>(), 47u);

  TDadosUsuario back;
  ASSERT_TRUE(back.Deserialize(user.Serialize()));
  EXPECT_TRUE(back.Direitos.LogServidorVisualizacao);
  // Comparing the serialized records checks all 46 rights at once.
  EXPECT_EQ(TRecordSerialization::SerializeRecord(back.Direitos), TRecordSerialization::SerializeRecord(user.Direitos));

  // The watermark's nested layout.
  TCommParams watermark;
  ASSERT_TRUE(
      watermark.Deserialize(TRecordSerialization::SerializeRecord(SampleUser("a").OwnershipIdentification.Watermark)));
  // A nested record travels as a Bytes parameter that holds its own block.
  EXPECT_EQ(Layout(watermark), "UseWatermark:String Text:Bytes");
  EXPECT_EQ(Layout(watermark.ReadBytesParam("Text")), "Text:String Color:Integer Size:Integer Position:String");
}

TEST(UserRecords, ReadingIsLenient) {
  TDadosUsuario user = SampleUser("ana");
  // Empty or garbage bytes still return true: reading a record does not fail on a block it cannot
  // parse.
  EXPECT_TRUE(user.Deserialize(TBytes{}));
  EXPECT_TRUE(user.Deserialize(TBytes{1, 2, 3}));
  TUserGroupData group;
  EXPECT_TRUE(group.Deserialize(TBytes{}));

  // A nested block without "Attempts": Activate is read, Attempts keeps its value.
  TDadosUsuario partial;
  // Attempts is preset to 9, so keeping that value proves an absent nested field is left alone.
  partial.LoginOptions.BlockAccountOnInvalidPass = {false, 9};
  const TBytes options =
      TBlockBuilder()
          .Bytes("BlockAccountOnInvalidPass", TBlockBuilder().String("Activate", "True").Block())
          .Block();
  ASSERT_TRUE(partial.Deserialize(TBlockBuilder().Bytes("LoginOptions", options).Block()));
  EXPECT_TRUE(partial.LoginOptions.BlockAccountOnInvalidPass.Activate);
  EXPECT_EQ(partial.LoginOptions.BlockAccountOnInvalidPass.Attempts, 9);

  // The directory user list sorts by name ignoring case once switched to sorted.
  TDomainUserDataList domain;
  for (const char* name : {"bob", "Alice", "carol"}) domain.Add({name, "", ""});
  // Before SetSorted, items stay in insertion order.
  EXPECT_EQ(domain.GetItem(0).UserName, "bob");
  domain.SetSorted(true);
  EXPECT_EQ(domain.GetItem(0).UserName, "Alice");
  EXPECT_EQ(domain.GetItem(1).UserName, "bob");
}

// ---- Commands ------------------------------------------------------------------------------

TEST_F(UsersLibrary, RegistersItsThirtyOneClassesInTableOrder) {
  // The registry must list exactly these names, in this order.
  ExpectModuleRegistration<TUsersCommands>(
      RegisterUsersCommands,
      {"TCommCommandGetUserDataList", "TCommCommandUserDataList", "TCommCommandGetUserExtendedInfo",
       "TCommCommandUserExtendedInfo", "TCommCommandGetUserGroupExtendedInfo", "TCommCommandUserGroupExtendedInfo",
       "TCommCommandGetUserNames", "TCommCommandUserNames", "TCommCommandGetUser", "TCommCommandUser",
       "TCommCommandUserErrorWeakPassword", "TCommCommandUserRequestChangePassword",
       "TCommCommandUserWeakPasswordNotification", "TCommCommandSetUsers", "TCommCommandBlockUser",
       "TCommCommandUserPolicies", "TCommCommandUserWatermark", "TCommCommandGetUserGroupDataList",
       "TCommCommandUserGroupDataList", "TCommCommandGetUserGroupNames", "TCommCommandUserGroupNames",
       "TCommCommandGetUserGroup", "TCommCommandUserGroup", "TCommCommandSetUserGroups", "TCommCommandUserGroupsOK",
       "TCommCommandGetDomainUserDataList", "TCommCommandDomainUserDataList", "TCommCommandGetUsersOptions",
       "TCommCommandSetUsersOptions", "TCommCommandSetUsersOptionsOK", "TCommCommandUsersOptions"});

  // The library's startup routine must add the same registration.
  ExpectStartupAddsRegistration(RegisterUsersLibraryStartup, RegisterUsersCommands);
}

TEST_F(UsersLibrary, EveryCommandRoundTripsThroughTheRegistry) {
  // A factory gives a fresh command each time it is called. The layout is space-separated
  // "Name:Type" pairs, and it is empty for commands without fields.
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  auto rights = Rights({{TUserRightType::urCameraLiveView, "c1", "Lobby"}});
  const std::vector<Case> cases = {
      {[] { return std::make_unique<TCommCommandGetUserDataList>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandUserDataList>();
         c->Users.Add(SampleUser("ana"));
         c->Users.Add(SampleUser("bob"));
         return c;
       },
       "Users:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandGetUserExtendedInfo>();
         c->Users = "ana;bob";
         return c;
       },
       "Users:String"},
      {[rights] {
         auto c = std::make_unique<TCommCommandUserExtendedInfo>();
         c->ExtendedInfo.Add({"bob", "guards", rights});
         // Added out of name order, so the round trip also passes through the list's ordering.
         c->ExtendedInfo.Add({"Ana", "", {}});
         return c;
       },
       "ExtendedInfo:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandGetUserGroupExtendedInfo>();
         c->UserGroups = "guards";
         return c;
       },
       "UserGroups:String"},
      {[rights] {
         auto c = std::make_unique<TCommCommandUserGroupExtendedInfo>();
         c->ExtendedInfo.Add({"guards", rights});
         return c;
       },
       "ExtendedInfo:Bytes"},
      {[] { return std::make_unique<TCommCommandGetUserNames>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandUserNames>();
         c->Users = "ana;bob";
         return c;
       },
       "Users:String"},
      {[] {
         auto c = std::make_unique<TCommCommandGetUser>();
         c->Name = "ana";
         return c;
       },
       "Name:String"},
      {[] {
         auto c = std::make_unique<TCommCommandUser>();
         c->Data = SampleUser("ana");
         // A non-default error shows that the Integer field round-trips.
         c->RegistrationError = reObjectNotFound;
         return c;
       },
       "Data:Bytes RegistrationError:Integer"},
      {[] {
         auto c = std::make_unique<TCommCommandUserErrorWeakPassword>();
         c->User = "ana";
         return c;
       },
       "User:String"},
      {[] {
         auto c = std::make_unique<TCommCommandUserRequestChangePassword>();
         c->MasterID = "m-1";
         c->Reason = TUserChangePasswordReason::crForceChange;
         return c;
       },
       "MasterID:String Reason:String"},
      {[] { return std::make_unique<TCommCommandUserWeakPasswordNotification>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandSetUsers>();
         c->Users.Add(SampleUser("carol"));
         return c;
       },
       "Users:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandBlockUser>();
         c->User = "ana";
         return c;
       },
       "User:String"},
      {[] {
         auto c = std::make_unique<TCommCommandUserPolicies>();
         c->Data = SampleUser("x").Policies;
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandUserWatermark>();
         c->Data = SampleUser("x").OwnershipIdentification.Watermark;
         return c;
       },
       "Data:Bytes"},
      {[] { return std::make_unique<TCommCommandGetUserGroupDataList>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandUserGroupDataList>();
         c->Groups.Add(SampleGroup("guards"));
         return c;
       },
       "Groups:Bytes"},
      {[] { return std::make_unique<TCommCommandGetUserGroupNames>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandUserGroupNames>();
         c->UserGroups = "guards;admins";
         return c;
       },
       "UserGroups:String"},
      {[] {
         auto c = std::make_unique<TCommCommandGetUserGroup>();
         c->Name = "guards";
         return c;
       },
       "Name:String"},
      {[] {
         auto c = std::make_unique<TCommCommandUserGroup>();
         c->Data = SampleGroup("guards");
         c->RegistrationError = reNoRights;
         return c;
       },
       "Data:Bytes RegistrationError:Integer"},
      {[] {
         auto c = std::make_unique<TCommCommandSetUserGroups>();
         c->Groups.Add(SampleGroup("a"));
         c->Groups.Add(SampleGroup("b"));
         return c;
       },
       "Groups:Bytes"},
      {[] { return std::make_unique<TCommCommandUserGroupsOK>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandGetDomainUserDataList>();
         c->Domain = "CORP";
         c->Username = "reader";
         c->Password = "sample-domain-pass";
         c->Filter = "a*";
         return c;
       },
       "Domain:String Username:String Password:String Filter:String"},
      {[] {
         auto c = std::make_unique<TCommCommandDomainUserDataList>();
         c->Error = TActiveDirectoryError::adError;
         c->List.Add({"ana", "Ana Lima", "ops"});
         return c;
       },
       "Error:Integer List:Bytes"},
      {[] { return std::make_unique<TCommCommandGetUsersOptions>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandSetUsersOptions>();
         c->Data = SampleOptions();
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandSetUsersOptionsOK>();
         c->RegistrationError = reErrorSavingObject;
         return c;
       },
       "RegistrationError:String"},
      {[] {
         auto c = std::make_unique<TCommCommandUsersOptions>();
         c->Data = SampleOptions();
         return c;
       },
       "Data:Bytes"},
  };
  // One row for each registered class.
  ASSERT_EQ(cases.size(), 31u);
  ForEachListedRow<TUsersCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  // Every command also writes one fuzz seed, numbered from the module's offset in the class table.
  for (const Case& c : cases) WriteVocabularySeed(RegisterUsersCommands, UsersFuzzOffset, *c.make());
  // Registers again, so the checks below start from a registered module.
  EnsureRegistered(RegisterUsersCommands, TCommCommandUsersOptions::ClassName);

  // What some of them carry inside.
  TCommCommandUserRequestChangePassword request;
  TCommParams requestParams;
  ASSERT_TRUE(request.SaveParams(requestParams));
  // A default request carries crWeakPassword, written as the member's name.
  EXPECT_EQ(requestParams.ReadStringParam("Reason"), "crWeakPassword");

  TCommCommandSetUsersOptionsOK ok;
  TCommParams okParams;
  ASSERT_TRUE(ok.SaveParams(okParams));
  // This command's RegistrationError travels as text, unlike the Integer one of TCommCommandUser
  // and TCommCommandUserGroup.
  EXPECT_EQ(okParams.ReadStringParam("RegistrationError"), "reNone");

  TCommCommandUserDataList empty;
  TCommParams emptyParams;
  ASSERT_TRUE(empty.SaveParams(emptyParams));
  // An empty user list is still a compressed block, holding only its count.
  EXPECT_EQ(Layout(DecompressBytes(emptyParams.ReadBytesParam("Users"))), "CO:Integer");

  TCommCommandUsersOptions options;
  options.Data = SampleOptions();
  TCommParams optionParams;
  ASSERT_TRUE(options.SaveParams(optionParams));
  TCommParams optionBlock;
  ASSERT_TRUE(optionBlock.Deserialize(optionParams.ReadBytesParam("Data")));
  // The LDAP password travels in the nested block next to the other LDAP fields.
  EXPECT_EQ(Layout(optionBlock.ReadBytesParam("LDAP")),
            "Synchronization:String Username:String Password:String Interval:Integer");
}

TEST_F(UsersLibrary, FailureRows) {
  const TBytes user = SampleUser("ana").Serialize();
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCommCommand>()> make;
    TBytes block;
    bool result;
  };
  // TCommCommandUser needs RegistrationError as an Integer that names a member (11 names none),
  // but it may lack Data. A list short of its count fails, while a missing list or one that is not
  // zlib reads as success. A rights text that announces an absent entry fails the whole command,
  // but a mistyped LDAP interval does not.
  const std::vector<Case> cases = {
      {"user without RegistrationError", [] { return std::make_unique<TCommCommandUser>(); },
       TBlockBuilder().Bytes("Data", user).Block(), false},
      {"user with RegistrationError as text", [] { return std::make_unique<TCommCommandUser>(); },
       TBlockBuilder().Bytes("Data", user).String("RegistrationError", "reNone").Block(), false},
      {"user with RegistrationError of no member", [] { return std::make_unique<TCommCommandUser>(); },
       TBlockBuilder().Bytes("Data", user).Integer("RegistrationError", 11).Block(), false},
      {"user with RegistrationError alone", [] { return std::make_unique<TCommCommandUser>(); },
       TBlockBuilder().Integer("RegistrationError", 0).Block(), true},
      {"group without RegistrationError", [] { return std::make_unique<TCommCommandUserGroup>(); },
       TBlockBuilder().Bytes("Data", SampleGroup("g").Serialize()).Block(), false},
      {"user list short of its count", [] { return std::make_unique<TCommCommandUserDataList>(); },
       TBlockBuilder()
           .Bytes("Users", CompressBytes(TBlockBuilder().Integer("CO", 2).Bytes("REC0", user).Block()))
           .Block(),
       false},
      {"user list missing", [] { return std::make_unique<TCommCommandSetUsers>(); }, TBlockBuilder().Block(), true},
      {"user list not zlib", [] { return std::make_unique<TCommCommandUserDataList>(); },
       TBlockBuilder().Bytes("Users", TBytes{1, 2, 3}).Block(), true},
      {"extended info with a broken rights text", [] { return std::make_unique<TCommCommandUserExtendedInfo>(); },
       TBlockBuilder()
           .Bytes("ExtendedInfo", TBlockBuilder()
                                      .Integer("CO", 1)
                                      .Bytes("REC0", TBlockBuilder()
                                                         .String("User", "ana")
                                                         .String("SystemObjectsRights", CompressTextToBase64("4-CO:1"))
                                                         .Block())
                                      .Block())
           .Block(),
       false},
      {"domain list without Error", [] { return std::make_unique<TCommCommandDomainUserDataList>(); },
       TBlockBuilder().Bytes("List", CompressBytes(TDomainUserDataList().Serialize())).Block(), false},
      {"domain list with an Error of no member", [] { return std::make_unique<TCommCommandDomainUserDataList>(); },
       TBlockBuilder().Integer("Error", 2).Block(), false},
      {"domain list with Error alone", [] { return std::make_unique<TCommCommandDomainUserDataList>(); },
       TBlockBuilder().Integer("Error", 1).Block(), true},
      {"options with a mistyped interval", [] { return std::make_unique<TCommCommandUsersOptions>(); },
       TBlockBuilder()
           .Bytes("Data", TBlockBuilder().Bytes("LDAP", TBlockBuilder().String("Interval", "5").Block()).Block())
           .Block(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    // Every block must parse by itself, so a false result comes from the command, not from the
    // block.
    ASSERT_TRUE(params.Deserialize(c.block));
    EXPECT_EQ(c.make()->LoadParams(params), c.result);
  }

  // Without "RegistrationError" the user record is not looked at.
  TCommCommandUser command;
  command.Data.Usuario = "before";
  TCommParams params;
  TBlockBuilder().Bytes("Data", user).Into(params);
  EXPECT_FALSE(command.LoadParams(params));
  // The record keeps "before", so RegistrationError is checked before Data is read.
  EXPECT_EQ(command.Data.Usuario, "before");
}

}  // namespace
}  // namespace roamlens
