/*
 * Tests the LPR bridge library's parameter blocks and commands: the service catalogue and its
 * fields, configuration instances, and each bridge command. Helpers build a one-service catalogue
 * with two fields, and an instance with two fields and one camera config. Tests save these to
 * TCommParams, compare key layouts, load them back and compare the serialized bytes. Malformed
 * blocks come from TBlockBuilder, which copies a good block with keys dropped or replaced; they
 * check that loading fails and how much was kept. Good and bad blocks alike are written as fuzz
 * seeds through WriteLPRSeed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "ULPRBridgeLibrary.h"
#include "ULPRTestSeeds.h"

namespace roamlens {
namespace {

using testkit::ExpectRoundTrip;
using testkit::Layout;
using testkit::SavedBlock;
using testkit::TBlockBuilder;
using testkit::TLPRSeedReader;
using testkit::WriteLPRSeed;

// Sets every member except FieldMultiline, so a round trip shows any value that is lost; the
// options default to none.
std::unique_ptr<TLPRBridgeServiceFieldJSON> Field(const std::string& Name, TStringArray Options = {}) {
  auto f = std::make_unique<TLPRBridgeServiceFieldJSON>();
  f->FieldName = Name;
  f->FieldDescription = Name + " text";
  f->FieldType = TLPRBridgeFieldTypeKind::tkUString;
  f->FieldMinValue = -1;
  f->FieldMaxValue = 99;
  f->FieldOptions = std::move(Options);
  f->FieldDefault = "d";
  f->FieldSensitive = true;
  f->FieldLabel = Name + " label";
  return f;
}

// One service, "webhook", with fields "url" and "mode"; "mode" has three options. There are no
// cameras.
TLPRBridgeServicesJSON Catalogue() {
  TLPRBridgeServicesJSON c;
  auto s = std::make_unique<TLPRBridgeServiceJSON>();
  s->ServiceType = "webhook";
  s->ServiceName = "Web hook";
  s->RequireImage = true;
  s->Fields.push_back(Field("url"));
  s->Fields.push_back(Field("mode", {"a", "b", "c"}));
  c.Items.push_back(std::move(s));
  return c;
}

// The TUID text parses into ServiceTUID. There are two fields, only the second sensitive, and one
// camera config "cam1" with one field of its own.
TLPRBridgeConfigData Instance() {
  TLPRBridgeConfigData d;
  d.ServiceTUID.FromString("00112233-4455-6677-8899-AABBCCDDEEFF");
  d.ServiceType = "webhook";
  d.ServiceName = "Gate hook";
  d.Fields = {{"url", "http://h", false}, {"token", "t", true}};
  d.LPRConfigs = {{"cam1", {{"lane", "1", false}}}};
  d.Activated = true;
  return d;
}

class LPRBridgeLibrary : public ::testing::Test {
protected:
  // Registration is checked by the name of the delete-OK command.
  void SetUp() override { testkit::EnsureRegistered(RegisterLPRBridgeCommands, "TCommCommandLPRBridgeDelOK"); }
};

// Nested keys are concatenated prefixes: the service index, "Fields", the field index, then the
// member name. For example, the second field's options key is "0Fields1FieldOptions".
TEST_F(LPRBridgeLibrary, CatalogueKeysAreConcatenated) {
  const TLPRBridgeServicesJSON c = Catalogue();
  TCommParams params;
  ASSERT_TRUE(c.SaveParams(params));
  const std::string fieldKeys = "FieldName:String FieldDescription:String FieldType:Integer FieldMaxValue:Integer "
                                "FieldMinValue:Integer FieldDefault:String FieldOptions:String "
                                "FieldMultiline:Boolean FieldSensitive:Boolean FieldLabel:String";
  // Splits fieldKeys on single spaces and prepends Prefix to each key, each led by a space. For
  // example, prefixed("0Fields0") begins " 0Fields0FieldName:String".
  auto prefixed = [&](const std::string& Prefix) {
    std::string out;
    size_t start = 0;
    while (start < fieldKeys.size()) {
      size_t end = fieldKeys.find(' ', start);
      // The last key has no trailing space, so end becomes the string length and start then passes
      // it, ending the loop.
      if (end == std::string::npos) end = fieldKeys.size();
      out += " " + Prefix + fieldKeys.substr(start, end - start);
      start = end + 1;
    }
    return out;
  };
  EXPECT_EQ(Layout(params), "Count:Integer 0ServiceType:String 0ServiceName:String 0RequireImage:Boolean "
                            "0MultipleInstances:Boolean 0FieldsCount:Integer" +
                                prefixed("0Fields0") + prefixed("0Fields1") + " 0CamerasCount:Integer");
  // The options are stored as one comma-joined string.
  EXPECT_EQ(params.ReadStringParam("0Fields1FieldOptions"), "a,b,c");
  WriteLPRSeed(TLPRSeedReader::BridgeCatalogue, "bridge-catalogue", params.Serialize());

  TLPRBridgeServicesJSON read;
  ASSERT_TRUE(read.LoadParams(params));
  ASSERT_EQ(read.Items.size(), 1u);
  ASSERT_EQ(read.Items[0]->Fields.size(), 2u);
  // The camera list loads empty from its zero count.
  EXPECT_TRUE(read.Items[0]->Camera.empty());
  EXPECT_EQ(read.Items[0]->Fields[1]->FieldOptions, (TStringArray{"a", "b", "c"}));
  EXPECT_EQ(read.Items[0]->Fields[0]->FieldType, TLPRBridgeFieldTypeKind::tkUString);
  // Saving the loaded copy must reproduce the original bytes.
  TCommParams again;
  read.SaveParams(again);
  EXPECT_EQ(again.Serialize(), params.Serialize());

  // A default service still writes its counts, but no per-field keys.
  TCommCommandLPRBridgeServices command;
  command.Data.Items.push_back(std::make_unique<TLPRBridgeServiceJSON>());
  ExpectRoundTrip(command, "Count:Integer 0ServiceType:String 0ServiceName:String 0RequireImage:Boolean "
                           "0MultipleInstances:Boolean 0FieldsCount:Integer 0CamerasCount:Integer");
}

// Options are split on commas and trimmed. A trailing empty item is dropped (" a , b , c ," gives
// three), an inner one is kept ("a,,b" gives a, "", b), and empty text gives none.
TEST_F(LPRBridgeLibrary, OptionsSplitTrimmed) {
  struct Case {
    std::string text;
    TStringArray options;
  };
  const std::vector<Case> cases = {
      {"a,b,c", {"a", "b", "c"}}, {" a , b , c ,", {"a", "b", "c"}}, {"", {}}, {"a,,b", {"a", "", "b"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TCommParams params;
    // Builds a field block under prefix "P", then replaces only PFieldOptions with the case text.
    Field("f")->SaveParams("P", params);
    TBlockBuilder b;
    b.From(params.Serialize(), {"PFieldOptions"}).String("PFieldOptions", c.text);
    b.Into(params);
    TLPRBridgeServiceFieldJSON field;
    field.LoadParams("P", params);
    EXPECT_EQ(field.FieldOptions, c.options);
  }
}

// An empty block fails. Each malformed case also fails, yet keeps the service and whatever fields
// were read before the refusal. A missing or unknown type on the second field keeps both fields. A
// negative count, or one above MaxLPRBridgeFields, keeps none. A missing camera count, read after
// the fields, keeps both.
TEST_F(LPRBridgeLibrary, CatalogueLoadingStopsAtARefusedKey) {
  TCommParams params;
  EXPECT_FALSE(TLPRBridgeServicesJSON().LoadParams(params));

  TCommParams good;
  Catalogue().SaveParams(good);
  const TBytes block = good.Serialize();
  struct Case {
    const char* name;
    TBytes block;
    size_t fields;
  };
  const std::vector<Case> cases = {
      {"second field without its type", TBlockBuilder().From(block, {"0Fields1FieldType"}).Block(), 2},
      {"field type beyond the kinds",
       TBlockBuilder().From(block, {"0Fields1FieldType"}).Integer("0Fields1FieldType", 23).Block(), 2},
      {"negative field count",
       TBlockBuilder().From(block, {"0FieldsCount"}).Integer("0FieldsCount", -1).Block(), 0},
      {"field count above the cap",
       TBlockBuilder().From(block, {"0FieldsCount"}).Integer("0FieldsCount", MaxLPRBridgeFields + 1).Block(), 0},
      {"no camera count", TBlockBuilder().From(block, {"0CamerasCount"}).Block(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams p;
    p.Deserialize(c.block);
    TLPRBridgeServicesJSON read;
    EXPECT_FALSE(read.LoadParams(p));
    ASSERT_EQ(read.Items.size(), 1u);
    EXPECT_EQ(read.Items[0]->ServiceName, "Web hook");
    EXPECT_EQ(read.Items[0]->Fields.size(), c.fields);
    WriteLPRSeed(TLPRSeedReader::BridgeCatalogue, std::string("bridge-catalogue-") + c.name, c.block);
  }

  // A huge service count grows nothing beyond the services present.
  TCommParams huge;
  // With Count at 0x7FFFFFFF, loading fails and ends with two items: the saved service and one
  // begun for the absent second. Nothing is sized from the count.
  TBlockBuilder().From(block, {"Count"}).Integer("Count", 0x7FFFFFFF).Into(huge);
  TLPRBridgeServicesJSON read;
  EXPECT_FALSE(read.LoadParams(huge));
  EXPECT_EQ(read.Items.size(), 2u);
}

// The TUID goes as raw bytes, and each field as a nested block whose Sensitive flag is a String.
// Camera configs are flattened under an "LPRConfigs" index prefix.
TEST_F(LPRBridgeLibrary, InstancesCarryTheTUIDAsRawBytes) {
  const TLPRBridgeConfigData d = Instance();
  const TBytes block = d.Serialize();
  EXPECT_EQ(Layout(block),
            "ServiceTUID:Bytes ServiceType:String ServiceName:String FieldsCount:Integer Fields0:Bytes Fields1:Bytes "
            "LPRConfigsCount:Integer LPRConfigs0LPRConfig:String LPRConfigs0FieldsCount:Integer "
            "LPRConfigs0Fields0:Bytes Activated:Boolean");
  WriteLPRSeed(TLPRSeedReader::BridgeInstance, "bridge-instance", block);
  TCommParams p;
  p.Deserialize(block);
  EXPECT_EQ(p.ReadBytesParam("ServiceTUID"), d.ServiceTUID.ToBytes());
  EXPECT_EQ(Layout(p.ReadBytesParam("Fields1")), "Key:String Value:String Sensitive:String");
  TLPRBridgeConfigData read;
  ASSERT_TRUE(read.Deserialize(block));
  EXPECT_EQ(read.Serialize(), block);
  EXPECT_EQ(read.LPRConfigs[0].Fields[0].Key, "lane");

  // An empty instance writes only its scalars and zero counts, and reads back with a zero TUID.
  TLPRBridgeConfigData empty;
  const TBytes zero = empty.Serialize();
  EXPECT_EQ(Layout(zero), "ServiceTUID:Bytes ServiceType:String ServiceName:String FieldsCount:Integer "
                          "LPRConfigsCount:Integer Activated:Boolean");
  ASSERT_TRUE(read.Deserialize(zero));
  EXPECT_EQ(read.ServiceTUID, TTUID());
  EXPECT_TRUE(read.Fields.empty());

  // A TUID of another length reads as zero; missing or refused counts fail.
  ASSERT_TRUE(read.Deserialize(TBlockBuilder().From(block, {"ServiceTUID"}).Bytes("ServiceTUID", {1, 2}).Block()));
  EXPECT_EQ(read.ServiceTUID, TTUID());
  // Missing counts, a negative config count, counts above the caps, and two bytes that form no
  // block must all fail.
  for (const TBytes& bad : {TBlockBuilder().From(block, {"FieldsCount"}).Block(),
                            TBlockBuilder().From(block, {"LPRConfigsCount"}).Block(),
                            TBlockBuilder().From(block, {"LPRConfigsCount"}).Integer("LPRConfigsCount", -5).Block(),
                            TBlockBuilder()
                                .From(block, {"LPRConfigsCount"})
                                .Integer("LPRConfigsCount", MaxLPRBridgeConfigs + 1)
                                .Block(),
                            TBlockBuilder()
                                .From(block, {"LPRConfigs0FieldsCount"})
                                .Integer("LPRConfigs0FieldsCount", MaxLPRBridgeFields + 1)
                                .Block(),
                            TBytes{7, 7}}) {
    EXPECT_FALSE(read.Deserialize(bad));
    WriteLPRSeed(TLPRSeedReader::BridgeInstance, "bridge-instance-bad-" + std::to_string(bad.size()), bad);
  }
}

// Every bridge command with its fields away from their initial values, and the layout of its
// block; the same frames seed the fuzz target.
std::vector<testkit::TCommandRow> BridgeRows() {
  // Each row names a command type and its expected key layout, with an optional setter that moves
  // fields off their initial values.
  return {
      testkit::Row<TCommCommandLPRBridgeGetSettings>(""),
      testkit::Row<TCommCommandLPRBridgeSettings>("Data:Bytes"),
      testkit::Row<TCommCommandLPRBridgeSettingsResponse>("OK:String", [](TCommCommandLPRBridgeSettingsResponse& c) {
        c.OK = true;
      }),
      testkit::Row<TCommCommandLPRBridgeGetServices>(""),
      testkit::Row<TCommCommandLPRBridgeServices>(
          "Count:Integer 0ServiceType:String 0ServiceName:String 0RequireImage:Boolean 0MultipleInstances:Boolean "
          "0FieldsCount:Integer 0Fields0FieldName:String 0Fields0FieldDescription:String 0Fields0FieldType:Integer "
          "0Fields0FieldMaxValue:Integer 0Fields0FieldMinValue:Integer 0Fields0FieldDefault:String "
          "0Fields0FieldOptions:String 0Fields0FieldMultiline:Boolean 0Fields0FieldSensitive:Boolean "
          "0Fields0FieldLabel:String 0Fields1FieldName:String 0Fields1FieldDescription:String "
          "0Fields1FieldType:Integer 0Fields1FieldMaxValue:Integer 0Fields1FieldMinValue:Integer "
          "0Fields1FieldDefault:String 0Fields1FieldOptions:String 0Fields1FieldMultiline:Boolean "
          "0Fields1FieldSensitive:Boolean 0Fields1FieldLabel:String 0CamerasCount:Integer",
          [](TCommCommandLPRBridgeServices& c) {
        c.Data = Catalogue();
      }),
      testkit::Row<TCommCommandLPRBridgeGetConfigList>(""),
      testkit::Row<TCommCommandLPRBridgeConfigDataList>("Data:Bytes", [](TCommCommandLPRBridgeConfigDataList& c) {
        c.Data.Add(Instance());
      }),
      testkit::Row<TCommCommandLPRBridgeSetConfigData>("Data:Bytes", [](TCommCommandLPRBridgeSetConfigData& c) {
        c.Data = Instance();
      }),
      testkit::Row<TCommCommandLPRBridgeDelConfigData>("ServiceTUID:String"),
      testkit::Row<TCommCommandLPRBridgeGetStatus>(""),
      testkit::Row<TCommCommandLPRBridgeStatus>("StatusList:Bytes", [](TCommCommandLPRBridgeStatus& c) {
        c.StatusList.Add({Instance().ServiceTUID, "webhook", "Gate hook", "connected"});
      }),
      testkit::Row<TCommCommandLPRBridgeOK>("RegistrationError:Integer", [](TCommCommandLPRBridgeOK& c) {
        c.RegistrationError = reObjectAlreadyExists;
      }),
      testkit::Row<TCommCommandLPRBridgeDelOK>("RegistrationError:Integer", [](TCommCommandLPRBridgeDelOK& c) {
        c.RegistrationError = reNoRights;
      }),
  };
}

TEST_F(LPRBridgeLibrary, EveryClassRoundTripsThroughTheFrameCodec) {
  // Each row's command is built, round-tripped against its layout, and its frame saved as a seed
  // named after the command.
  testkit::ForEachListedRow<TLPRBridgeCommands>(BridgeRows(), [](const testkit::TCommandRow& r) {
    const std::unique_ptr<TCommCommand> command = r.make();
    ExpectRoundTrip(*command, r.layout);
    const std::string name(command->CommandName());
    WriteLPRSeed(TLPRSeedReader::BridgeCommandFrame, "bridge-" + name, EncodeCommandFrame(name, &command->GetParams()));
  });
}

TEST_F(LPRBridgeLibrary, CommandsAndRegistration) {
  // Data is a nested block that itself nests Options and Logs; UseSSL and Active are stored as
  // String.
  TCommCommandLPRBridgeSettings settings;
  settings.Data.Host = "bridge";
  settings.Data.Options.RequestsBuffer.MaxRequestTime = 5;
  ExpectRoundTrip(settings, "Data:Bytes");
  TCommParams s;
  s.Deserialize(SavedBlock(settings));
  EXPECT_EQ(Layout(s.ReadBytesParam("Data")),
            "Host:String Port:Integer UseSSL:String Options:Bytes Path:String Logs:Bytes Active:String");

  TCommCommandLPRBridgeSettingsResponse response;
  response.OK = true;
  ExpectRoundTrip(response, "OK:String");

  TCommCommandLPRBridgeConfigDataList list;
  list.Data.Add(Instance());
  ExpectRoundTrip(list, "Data:Bytes");
  TCommCommandLPRBridgeSetConfigData set;
  set.Data = Instance();
  ExpectRoundTrip(set, "Data:Bytes");

  // The delete command and the status list carry the TUID as text.
  TCommCommandLPRBridgeDelConfigData del;
  del.ServiceTUID = Instance().ServiceTUID;
  ExpectRoundTrip(del, "ServiceTUID:String");
  TCommParams d;
  d.Deserialize(SavedBlock(del));
  EXPECT_EQ(d.ReadStringParam("ServiceTUID").size(), 36u);
  TCommCommandLPRBridgeStatus status;
  status.StatusList.Add({Instance().ServiceTUID, "webhook", "Gate hook", "connected"});
  ExpectRoundTrip(status, "StatusList:Bytes");
  TCommParams st;
  st.Deserialize(SavedBlock(status));
  // StatusList is a nested block of records keyed REC0 onward, each a block of its own.
  TCommParams rec;
  rec.Deserialize(st.ReadBytesParam("StatusList"));
  EXPECT_EQ(Layout(rec.ReadBytesParam("REC0")),
            "ServiceTUID:String ServiceType:String ServiceName:String Status:String");

  TCommCommandLPRBridgeOK ok;
  ok.RegistrationError = reObjectAlreadyExists;
  ExpectRoundTrip(ok, "RegistrationError:Integer");
  // A default delete-OK round-trips, but an empty block fails to load it because RegistrationError
  // is absent.
  TCommCommandLPRBridgeDelOK delOK;
  ExpectRoundTrip(delOK, "RegistrationError:Integer");
  TCommParams none;
  EXPECT_FALSE(delOK.LoadParams(none));

  // The module must register exactly these thirteen command names.
  testkit::ExpectModuleRegistration<TLPRBridgeCommands>(
      RegisterLPRBridgeCommands,
      {"TCommCommandLPRBridgeGetSettings", "TCommCommandLPRBridgeSettings", "TCommCommandLPRBridgeSettingsResponse",
       "TCommCommandLPRBridgeGetServices", "TCommCommandLPRBridgeServices", "TCommCommandLPRBridgeGetConfigList",
       "TCommCommandLPRBridgeConfigDataList", "TCommCommandLPRBridgeSetConfigData",
       "TCommCommandLPRBridgeDelConfigData", "TCommCommandLPRBridgeGetStatus", "TCommCommandLPRBridgeStatus",
       "TCommCommandLPRBridgeOK", "TCommCommandLPRBridgeDelOK"});
  // The startup hook must add RegisterLPRBridgeCommands to the registrations.
  testkit::ExpectStartupAddsRegistration(RegisterLPRBridgeLibraryStartup, RegisterLPRBridgeCommands);
}

}  // namespace
}  // namespace roamlens
