/*
 * Checks the records and lists of the analytics configuration model as blocks of named sections.
 * RecordCases gives, for each type, a writer of a filled block and a reader that reads a block
 * into a fresh object and writes it again. It also gives the expected layout and, where there is
 * one, the fuzz reader the block seeds. The tests pin how booleans, enumerations, sets, nested
 * records and encrypted logins are written, which missing or mistyped sections fail a read, and
 * how lists treat their count and failing items.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UAnalyticsLibrary.h"
#include "UAnalyticsRecordFiller.h"
#include "UAnalyticsTestSeeds.h"
#include "UCommandTestKit.h"

namespace roamlens {
namespace {

using testkit::FilledRecord;
using testkit::Layout;
using testkit::TAnalyticsSeedReader;
using testkit::TBlockBuilder;
using testkit::WriteAnalyticsSeed;

// Searches the raw bytes for the text, to show whether a value appears there in clear.
bool HoldsText(const TBytes& Bytes, std::string_view Text) {
  return std::search(Bytes.begin(), Bytes.end(), Text.begin(), Text.end()) != Bytes.end();
}

template <class T>
TBytes RecordBlock(const T& Record) {
  // Goes through TRecordSerialization rather than a record's own Serialize.
  return TRecordSerialization::Serialize(Record);
}

template <class T>
bool ReadRecord(T& Record, const TBytes& Block) {
  // Reads through TRecordSerialization and returns its result.
  return TRecordSerialization::Deserialize(Record, Block);
}

// The block of a list of two filled items.
template <class List>
TBytes FilledListBlock() {
  List list;
  testkit::TFieldFiller filler;
  // The filler fills the list under the name "list"; ListCase expects the resulting block to hold
  // two items.
  filler("list", list);
  return list.Serialize();
}

// Every record and list of the configuration model, filled, with the layout of its block; the
// blocks seed the fuzz target.
struct TRecordCase {
  const char* name;
  std::optional<TAnalyticsSeedReader> reader;  // none for a record no reader takes alone
  // Writes the block of a filled object of the type.
  std::function<TBytes()> write;
  // Reads a block into a fresh object, writes that object into the second argument and returns
  // whether the read succeeded.
  std::function<bool(const TBytes&, TBytes&)> readAndWrite;
  const char* layout;
};

template <class T>
TRecordCase RecordCase(const char* Name, std::optional<TAnalyticsSeedReader> Reader, const char* Layout) {
  return {Name, Reader, [] { return RecordBlock(FilledRecord<T>()); },
          [](const TBytes& Block, TBytes& Again) {
            // A fresh object, so only what is read from the block can reach the write-back.
            T read{};
            const bool result = ReadRecord(read, Block);
            Again = RecordBlock(read);
            return result;
          },
          Layout};
}

template <class List>
TRecordCase ListCase(const char* Name, TAnalyticsSeedReader Reader) {
  return {Name, Reader, [] { return FilledListBlock<List>(); },
          [](const TBytes& Block, TBytes& Again) {
            List read;
            const bool result = read.Deserialize(Block);
            Again = read.Serialize();
            // A read that succeeds but loses an item counts as a failure, since every list written
            // here holds two.
            return result && read.Count() == 2;
          },
          "CO:Integer REC0:Bytes REC1:Bytes"};
}

std::vector<TRecordCase> RecordCases() {
  using R = TAnalyticsSeedReader;
  // Records whose reader is std::nullopt are checked but not written as seeds.
  return {
      RecordCase<TAnalyticsConfigurationData>(
          "configuration", R::ConfigurationData,
          "Active:String Name:String Description:String Group:String Camera:String ProcessingType:String "
          "ServerData:Bytes EdgeServerData:Bytes ConfigData:Bytes OperationSchedule:Bytes UserRights:String "
          "UserGroupRights:String Options:Bytes Events:Bytes"),
      RecordCase<TAnalyticsConfigurationServerData>(
          "server data", std::nullopt,
          "MediaProfile:String Network:String UseSSL:String Engine:String Activation:Bytes"),
      RecordCase<TAnalyticsConfigurationEdgeServerData>(
          "edge-server data", std::nullopt,
          "ServerType:String Version:String Address:String Port:Integer UseSSL:String User:String Password:String "
          "CameraID:String"),
      RecordCase<TAnalyticsConfigurationDataActivation>("activation", std::nullopt,
                                                        "ActivationType:String ActivationByPreset:Bytes"),
      RecordCase<TAnalyticsConfigurationDataOptions>("configuration options", std::nullopt,
                                                     "MetadataOffset:Integer"),
      RecordCase<TAnalyticsConfigurationDataEvents>("configuration events", std::nullopt,
                                                    "Communication:Bytes"),
      RecordCase<TAnalyticsConfigurationDataEventsCommunicationFailure>(
          "communication failure", std::nullopt,
          "Activate:String FailureTime:Integer Retrigger:String EventActions:Bytes"),
      RecordCase<TAnalyticsConfigurationDataEventsCommunicationRestored>(
          "communication restored", std::nullopt,
          "Activate:String TriggerOnFailureOnly:String EventActions:Bytes"),
      RecordCase<TAnalyticsConfigurationStatus>(
          "status", R::Status,
          "Name:String Camera:String Description:String MediaProfile:String FPS:Integer ActiveTime:Int64 "
          "InactiveTime:Int64 Working:String Status:String Address:String ProcessingNetwork:String LostFrames:Integer "
          "CurrentServer:Bytes"),
      RecordCase<TAnalyticsConfigurationCamera>("camera", R::Camera,
                                                "Camera:String Model:String Firmware:String MediaProfiles:String "
                                                "Presets:String"),
      RecordCase<TAnalyticsConfigurationOptions>("options", R::Options, "Database:Bytes Events:Bytes MetaRender:Bytes"),
      RecordCase<TAnalyticsConfigurationOptionsEvents>("options events", std::nullopt,
                                                       "SaveSnapshotItems:Bytes SaveMode:String SaveLocation:String"),
      ListCase<TAnalyticsConfigurationDataList>("configuration list", R::ConfigurationDataList),
      ListCase<TAnalyticsConfigurationStatusList>("status list", R::StatusList),
      ListCase<TAnalyticsConfigurationCameraList>("camera list", R::CameraList),
  };
}

TEST(AnalyticsConfigurationRecords, EveryRecordAndListRoundTrips) {
  for (const TRecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.name);
    const TBytes block = c.write();
    EXPECT_EQ(Layout(block), c.layout);
    TBytes again;
    EXPECT_TRUE(c.readAndWrite(block, again));
    // The secrets travel encrypted, each time alike: the block comes back byte for byte.
    EXPECT_EQ(again, block);
    // The filler's secret values carry a known prefix; finding it in the block would mean a secret
    // was written in clear.
    EXPECT_FALSE(HoldsText(block, testkit::TFieldFiller::SecretPrefix));
    if (c.reader) WriteAnalyticsSeed(*c.reader, std::string("records-") + c.name, block);
  }

  // The values themselves, deep inside.
  const TAnalyticsConfigurationData sent = FilledRecord<TAnalyticsConfigurationData>();
  TAnalyticsConfigurationData read;
  ASSERT_TRUE(read.Deserialize(sent.Serialize()));
  EXPECT_EQ(read.Group.ToString(), sent.Group.ToString());
  EXPECT_FALSE(read.Group.IsEmpty());
  EXPECT_EQ(read.EdgeServerData.Password.Text(), sent.EdgeServerData.Password.Text());
  EXPECT_EQ(read.EdgeServerData.User.Text(), sent.EdgeServerData.User.Text());
  EXPECT_EQ(read.ServerData.Activation.ActivationByPreset.Preset, sent.ServerData.Activation.ActivationByPreset.Preset);
  EXPECT_EQ(read.Events.Communication.Restored.EventActions.Receivers.Users,
            sent.Events.Communication.Restored.EventActions.Receivers.Users);
  EXPECT_EQ(read.ConfigData, sent.ConfigData);
  const TAnalyticsConfigurationStatus status = FilledRecord<TAnalyticsConfigurationStatus>();
  TAnalyticsConfigurationStatus statusRead;
  ASSERT_TRUE(ReadRecord(statusRead, RecordBlock(status)));
  EXPECT_EQ(statusRead.CurrentServer.ErrorFrames, status.CurrentServer.ErrorFrames);
  EXPECT_EQ(statusRead.ActiveTime, status.ActiveTime);
  const TAnalyticsConfigurationOptions options = FilledRecord<TAnalyticsConfigurationOptions>();
  TAnalyticsConfigurationOptions optionsRead;
  ASSERT_TRUE(ReadRecord(optionsRead, RecordBlock(options)));
  EXPECT_EQ(optionsRead.Events.SaveSnapshotItems, options.Events.SaveSnapshotItems);
  EXPECT_EQ(optionsRead.MetaRender.RenderItems, options.MetaRender.RenderItems);
}

TEST(AnalyticsConfigurationRecords, NamesSetsNestedBlocksAndSecretsAsTheyTravel) {
  TAnalyticsConfigurationData config;
  config.Active = true;
  config.ProcessingType = TAnalyticsProcessingType::apEdgeServer;
  config.ServerData.Engine = TAnalyticsEngineType::atTelvaris;
  config.ServerData.Activation.ActivationType = TAnalyticsActivationType::aaConditionalByPreset;
  config.EdgeServerData.User = TSafeString::FromText("operator-7");
  config.EdgeServerData.Password = TSafeString::FromText("Pa55-word");
  config.Events.Communication.Failure.EventActions.Receivers.Users = "bob";
  const TBytes block = config.Serialize();
  TCommParams params;
  params.Deserialize(block);
  // The boolean is written as the text True and the enumeration by its name; nested records are
  // Bytes sections holding their own blocks.
  EXPECT_EQ(params.ReadStringParam("Active"), "True");
  EXPECT_EQ(params.ReadStringParam("ProcessingType"), "apEdgeServer");
  TCommParams server;
  server.Deserialize(params.ReadBytesParam("ServerData"));
  EXPECT_EQ(server.ReadStringParam("Engine"), "atTelvaris");
  TCommParams activation;
  activation.Deserialize(server.ReadBytesParam("Activation"));
  EXPECT_EQ(activation.ReadStringParam("ActivationType"), "aaConditionalByPreset");
  EXPECT_EQ(Layout(activation.ReadBytesParam("ActivationByPreset")), "Preset:Integer");

  // The login is encrypted as configuration values, never in clear, and reads back.
  TCommParams edge;
  edge.Deserialize(params.ReadBytesParam("EdgeServerData"));
  // Both parts of the login are stored in encrypted form, and neither clear text appears in the
  // block or in a list holding the record.
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(edge.ReadStringParam("Password")));
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(edge.ReadStringParam("User")));
  for (const char* secret : {"operator-7", "Pa55-word"}) EXPECT_FALSE(HoldsText(block, secret)) << secret;
  TAnalyticsConfigurationDataList list;
  list.Add(config);
  EXPECT_FALSE(HoldsText(list.Serialize(), "Pa55-word"));
  // A plain value from an older writer is taken as it is.
  TAnalyticsConfigurationEdgeServerData plain;
  // This block holds the password as plain text, and the read keeps it as it is.
  ASSERT_TRUE(ReadRecord(plain, TBlockBuilder().Integer("Port", 1).String("Password", "clear").Block()));
  EXPECT_EQ(plain.Password.Text(), "clear");

  // The event actions are a block of their own fields, not their own form.
  TCommParams events, communication, failure, actions;
  events.Deserialize(params.ReadBytesParam("Events"));
  communication.Deserialize(events.ReadBytesParam("Communication"));
  // Communication holds Failure and Restored as nested blocks, each read with its own Deserialize.
  EXPECT_EQ(Layout(communication), "Failure:Bytes Restored:Bytes");
  failure.Deserialize(communication.ReadBytesParam("Failure"));
  actions.Deserialize(failure.ReadBytesParam("EventActions"));
  EXPECT_EQ(Layout(actions), "Actions:Bytes Receivers:Bytes");
  EXPECT_EQ(Layout(actions.ReadBytesParam("Receivers")), "UserGroups:String Users:String");

  // Sets travel as their raw bits: eight bytes of event types, two of render options.
  TAnalyticsConfigurationOptions options;
  options.Events.SaveSnapshotItems = {TAnalyticsEventType::aePresence};
  options.MetaRender.RenderItems = {TAnalyticsMetaRenderOptionType::mroLines,
                                    TAnalyticsMetaRenderOptionType::mroObjectFaceBio};
  TCommParams optionParams, optionEvents, render;
  optionParams.Deserialize(RecordBlock(options));
  optionEvents.Deserialize(optionParams.ReadBytesParam("Events"));
  // The event set is written as eight bytes and the render set as two, each the raw bits of the
  // set.
  EXPECT_EQ(optionEvents.ReadBytesParam("SaveSnapshotItems"), (TBytes{0x02, 0, 0, 0, 0, 0, 0, 0}));
  // SaveMode is written by name even though this test never sets it.
  EXPECT_EQ(optionEvents.ReadStringParam("SaveMode"), "asmDatabase");
  render.Deserialize(optionParams.ReadBytesParam("MetaRender"));
  EXPECT_EQ(render.ReadBytesParam("RenderItems"), (TBytes{0x02, 0x08}));
  EXPECT_EQ(Layout(optionParams.ReadBytesParam("Database")), "ActivateRecordCleaner:String RecordCleanerDays:Integer");

  // The status carries the current server as a block of its fields.
  TAnalyticsConfigurationStatus status;
  status.CurrentServer.Address = "10.0.0.5";
  TCommParams statusParams;
  statusParams.Deserialize(RecordBlock(status));
  // Only Address is set, yet all five sections of the current server are written.
  EXPECT_EQ(Layout(statusParams.ReadBytesParam("CurrentServer")),
            "Address:String LostFrames:Integer IgnoredFrames:Integer ProcessedFrames:Integer ErrorFrames:Integer");
}

TEST(AnalyticsConfigurationRecords, ReadingRules) {
  // A configuration never fails for a missing parameter; a nested block lacking a number is read up
  // to it.
  const TAnalyticsConfigurationData filled = FilledRecord<TAnalyticsConfigurationData>();
  const TBytes block = filled.Serialize();
  TCommParams params;
  params.Deserialize(block);
  // The edge block is rebuilt without Port and put back in place of the original section.
  const TBytes edgeWithoutPort = TBlockBuilder().From(params.ReadBytesParam("EdgeServerData"), {"Port"}).Block();
  TAnalyticsConfigurationData read;
  ASSERT_TRUE(read.Deserialize(TBlockBuilder().From(block, {"EdgeServerData"}).Bytes("EdgeServerData", edgeWithoutPort).Block()));
  EXPECT_EQ(read.EdgeServerData.Address, filled.EdgeServerData.Address);
  // Address comes before Port and is read. Port, UseSSL and CameraID stay at zero values, while
  // the outer read still succeeds and goes on to Events.
  EXPECT_EQ(read.EdgeServerData.Port, 0);
  EXPECT_FALSE(read.EdgeServerData.UseSSL);
  EXPECT_TRUE(read.EdgeServerData.CameraID.empty());
  EXPECT_EQ(read.Events.Communication.Failure.FailureTime, filled.Events.Communication.Failure.FailureTime);
  TAnalyticsConfigurationData empty;
  // An empty buffer and bytes that form no block both read as success.
  EXPECT_TRUE(empty.Deserialize({}));
  EXPECT_TRUE(empty.Deserialize({1, 2, 3}));

  // A status block lacking one of its numbers fails; a camera block never does.
  const TBytes status = RecordBlock(FilledRecord<TAnalyticsConfigurationStatus>());
  // Removing any one of these four numbers makes the status read fail; each damaged block is also
  // written as a seed.
  for (const char* number : {"FPS", "ActiveTime", "InactiveTime", "LostFrames"}) {
    SCOPED_TRACE(number);
    TAnalyticsConfigurationStatus s;
    const TBytes without = TBlockBuilder().From(status, {number}).Block();
    EXPECT_FALSE(ReadRecord(s, without));
    WriteAnalyticsSeed(TAnalyticsSeedReader::Status, std::string("records-status-without-") + number, without);
  }
  TAnalyticsConfigurationStatus mistyped;
  // FPS written as a String instead of an Integer fails the read too.
  EXPECT_FALSE(ReadRecord(mistyped, TBlockBuilder().From(status, {"FPS"}).String("FPS", "25").Block()));
  // A camera reads successfully from an empty buffer, a single byte, or a block with Camera as an
  // Integer.
  for (const TBytes& camera : {TBytes(), TBytes{0xFF}, TBlockBuilder().Integer("Camera", 1).Block()}) {
    TAnalyticsConfigurationCamera c;
    EXPECT_TRUE(ReadRecord(c, camera));
  }
}

TEST(AnalyticsConfigurationRecords, ListRules) {
  TAnalyticsConfigurationDataList empty;
  // An empty list still writes its count, and the count is 0.
  EXPECT_EQ(testkit::Layout(empty.Serialize()), "CO:Integer");
  TCommParams emptyParams;
  emptyParams.Deserialize(empty.Serialize());
  EXPECT_EQ(emptyParams.ReadIntegerParam("CO"), 0);

  const TBytes item = FilledRecord<TAnalyticsConfigurationData>().Serialize();
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    int32_t count;
  };
  // Each list starts with one item. With no count, a negative count or bytes that form no block,
  // the read succeeds with an empty list. A count above the items present, or an item of another
  // kind, fails and keeps the items read before it. INT32_MAX also fails, keeping the one present
  // item.
  const std::vector<Case> cases = {
      {"no count loads empty", TBlockBuilder().Bytes("REC0", item).Block(), true, 0},
      {"three announced, two present", TBlockBuilder().Integer("CO", 3).Bytes("REC0", item).Bytes("REC1", item).Block(),
       false, 2},
      {"the largest count is refused before anything is sized",
       TBlockBuilder().Integer("CO", INT32_MAX).Bytes("REC0", item).Block(), false, 1},
      {"an item of another kind", TBlockBuilder().Integer("CO", 2).Bytes("REC0", item).String("REC1", "x").Block(),
       false, 1},
      {"a negative count loads empty", TBlockBuilder().Integer("CO", -5).Block(), true, 0},
      {"no block at all", {0xDE, 0xAD}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsConfigurationDataList list;
    list.Add(TAnalyticsConfigurationData());
    EXPECT_EQ(list.Deserialize(c.block), c.result);
    EXPECT_EQ(list.Count(), c.count);
    WriteAnalyticsSeed(TAnalyticsSeedReader::ConfigurationDataList, std::string("records-list-") + c.name, c.block);
  }

  // A status item that fails stops the status list there.
  TAnalyticsConfigurationStatusList statuses;
  const TBytes status = RecordBlock(FilledRecord<TAnalyticsConfigurationStatus>());
  // REC1 lacks LostFrames, so the read fails there with REC0 already kept.
  EXPECT_FALSE(statuses.Deserialize(TBlockBuilder()
                                        .Integer("CO", 2)
                                        .Bytes("REC0", status)
                                        .Bytes("REC1", TBlockBuilder().From(status, {"LostFrames"}).Block())
                                        .Block()));
  EXPECT_EQ(statuses.Count(), 1);
  // Items keep the order in which they were added.
  TAnalyticsConfigurationCameraList cameras;
  // The names are added out of alphabetical order, so reading them back in the same order shows
  // the list keeps insertion order and does not sort.
  for (const char* name : {"b", "a", "c"}) cameras.Add(TAnalyticsConfigurationCamera{name, "", "", "", ""});
  TAnalyticsConfigurationCameraList camerasRead;
  ASSERT_TRUE(camerasRead.Deserialize(cameras.Serialize()));
  ASSERT_EQ(camerasRead.Count(), 3);
  EXPECT_EQ(camerasRead.GetItem(0).Camera, "b");
  EXPECT_EQ(camerasRead.GetItem(2).Camera, "c");
}

}  // namespace
}  // namespace roamlens
