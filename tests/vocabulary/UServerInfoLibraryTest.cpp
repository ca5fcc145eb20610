/*
 * Tests the server information command module: that its twenty command classes register in table
 * order, that each command saves the expected parameter layout and loads back, that damaged blocks
 * are refused, how TServerInfo behaves when a load stops partway, and a few exact wire values.
 * Expected layouts are space-separated "Name:Kind" pairs in parameter order, as the testkit Layout
 * helper renders a block. The fixture ensures the module is registered before every test, keyed by
 * the last class of its table. SampleInfo and SampleVolume supply records whose values are all
 * non-default, so a field that is dropped or zeroed on the way shows up.
 */
#include "UServerInfoLibrary.h"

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

// Top-level layout of TServerInfo in its own codec: UpTime is a Cardinal, the two times are
// DateTime and ServerType is an Integer. The field-by-field form in a later test carries the same
// fields as Integer, Double, Double and String instead.
const char* const InfoLayout =
    "Version:Bytes UpTime:Cardinal LocalDateTime:DateTime UTCDateTime:DateTime ServerType:Integer "
    "MasterStatus:String Usage:Bytes Archiving:Bytes DatabaseStatus:String";

class ServerInfoLibrary : public ::testing::Test {
protected:
  // EnsureRegistered is given the class that comes last in the module's table,
  // TCommCommandServerGMapsConfig, as the probe for whether the registration is in place.
  void SetUp() override { EnsureRegistered(RegisterServerInfoCommands, TCommCommandServerGMapsConfig::ClassName); }
};

// Every field differs from its default. UpTime 4000000000 is above the 32-bit signed maximum of
// 2147483647, so it checks unsigned handling. The traffic values 1<<40 and (1<<41)+5 need more
// than 32 bits, so they check the Int64 fields.
TServerInfo SampleInfo() {
  TServerInfo info;
  info.Version = {"7.4.2", "2026-11-30", "Release", "Linux", TSoftwareCPUPlatform::cp64Bit};
  info.UpTime = 4000000000u;
  info.LocalDateTime = TDateTime(46000.25);
  info.UTCDateTime = TDateTime(46000.125);
  info.ServerType = TServerMasterSlaveType::msSlave;
  info.MasterStatus = "connected";
  info.Usage = {12, 3000, 4000, 16000, 25, 7, 1LL << 40, (1LL << 41) + 5};
  info.Archiving = {true, "Gate"};
  info.DatabaseStatus = "ok";
  return info;
}

// Every size is a multiple of 1<<40, above 32 bits, so Int64 handling is checked. The two day
// ranges use fractional averages so Double values must survive the round trip.
TServerDiskUsage SampleVolume(const std::string& Id) {
  TServerDiskUsage volume;
  volume.VolumeID = Id;
  volume.VolumeSize = 4LL << 40;
  volume.FreeDiskSpace = 1LL << 40;
  volume.AllocatedDiskSpace = 3LL << 40;
  volume.Recordings.UsedDiskSpace = 2LL << 40;
  volume.Recordings.RecordingDays = {1.5, 30, 12.25};
  volume.Recordings.EstRecordingDays = {2, 45, 20.5};
  return volume;
}

TEST_F(ServerInfoLibrary, RegistersItsTwentyClassesInTableOrder) {
  // The class names must appear in the same order as the module's registration table, requests
  // generally just before their replies.
  ExpectModuleRegistration<TServerInfoCommands>(RegisterServerInfoCommands,
                           {"TCommCommandGetServerID", "TCommCommandServerID", "TCommCommandGetServerType",
                            "TCommCommandServerType", "TCommCommandGetSlaveServerSyncItems",
                            "TCommCommandSlaveServerSyncItems", "TCommCommandGetServerFeatures",
                            "TCommCommandServerFeatures", "TCommCommandGetServerTime", "TCommCommandServerTime",
                            "TCommCommandGetServerInfo", "TCommCommandServerInfo", "TCommCommandGetServerDiskUsage",
                            "TCommCommandServerDiskUsage", "TCommCommandServerMessage",
                            "TCommCommandStartManualSystemBackup", "TCommCommandManualSystemBackupComplete",
                            "TCommCommandGetServerIPList", "TCommCommandServerIPList",
                            "TCommCommandServerGMapsConfig"});

  // Also checks that the startup hook adds this module's registration procedure.
  ExpectStartupAddsRegistration(RegisterServerInfoLibraryStartup, RegisterServerInfoCommands);
}

// One case per registered class, in table order. Commands that carry no fields expect the empty
// layout "".
TEST_F(ServerInfoLibrary, EveryCommandRoundTripsThroughTheRegistry) {
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  // The lambdas build a fresh command each time they are called, because the cases are used twice:
  // once for the round trip and once for the seeds.
  const std::vector<Case> cases = {
      {[] { return std::make_unique<TCommCommandGetServerID>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerID>();
         c->ID = "{server-1}";
         return c;
       },
       "ID:String"},
      {[] { return std::make_unique<TCommCommandGetServerType>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerType>();
         c->ServerType = TServerMasterSlaveType::msSlave;
         c->IsFailover = true;
         return c;
       },
       "ServerType:String IsFailover:String"},
      {[] { return std::make_unique<TCommCommandGetSlaveServerSyncItems>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandSlaveServerSyncItems>();
         c->SyncItems = {TServerMasterSlaveSyncItemType::msiScreenStyles,
                         TServerMasterSlaveSyncItemType::msiOperationalMaps};
         return c;
       },
       "SyncItems:Bytes"},
      {[] { return std::make_unique<TCommCommandGetServerFeatures>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerFeatures>();
         // Only three of the feature flags are set, so true and false values both take part in the
         // round trip.
         c->Features.Maps = c->Features.LPRZones = c->Features.RecordingLock = true;
         return c;
       },
       "Features:Bytes"},
      {[] { return std::make_unique<TCommCommandGetServerTime>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerTime>();
         c->LocalTime = TDateTime(46001.5);
         c->UTCTime = TDateTime(46001.375);
         return c;
       },
       "LocalTime:Double UTCTime:Double"},
      {[] { return std::make_unique<TCommCommandGetServerInfo>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerInfo>();
         c->Info = SampleInfo();
         // Two slave connections, one written in IPv6 bracket form, so the compressed list holds
         // more than one entry.
         c->SlaveConnections.Add({"10.1.1.2", "slave-a"});
         c->SlaveConnections.Add({"[fe80::1]", "slave-b"});
         return c;
       },
       "Info:Bytes SlaveConnections:Bytes"},
      {[] { return std::make_unique<TCommCommandGetServerDiskUsage>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerDiskUsage>();
         // Two volumes with different ID styles, so the disk list carries two records.
         c->Usage.Add(SampleVolume("C:"));
         c->Usage.Add(SampleVolume("/srv/vault"));
         return c;
       },
       "Usage:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandServerMessage>();
         c->Title = "Maintenance";
         c->MessageText = "Restart at 02:00";
         c->MessageType = TTipoMensagemServidor::tmAtencao;
         return c;
       },
       "Title:String MessageText:String MessageType:String"},
      {[] { return std::make_unique<TCommCommandStartManualSystemBackup>(); }, ""},
      {[] { return std::make_unique<TCommCommandManualSystemBackupComplete>(); }, ""},
      {[] { return std::make_unique<TCommCommandGetServerIPList>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandServerIPList>();
         c->IPs.Add("192.0.2.10");
         c->IPs.Add("2001:db8::10");
         return c;
       },
       "IPs:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandServerGMapsConfig>();
         c->APIKey = "map-settings-key";
         return c;
       },
       "APIKey:String"},
  };
  // The count must match the twenty names registered in the previous test. Otherwise a class could
  // go untested without any failure.
  ASSERT_EQ(cases.size(), 20u);
  ForEachListedRow<TServerInfoCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  // Seeds from this module start at index 0. The system objects test offsets its seeds by 20 to
  // follow these.
  for (const Case& c : cases) WriteVocabularySeed(RegisterServerInfoCommands, 0, *c.make());
  EnsureRegistered(RegisterServerInfoCommands, TCommCommandServerGMapsConfig::ClassName);

  // The nested blocks of the own codecs.
  TCommCommandServerInfo info;
  // Only Info is filled here. SlaveConnections stays empty, so its decompressed block below holds
  // just the count.
  info.Info = SampleInfo();
  TCommParams params;
  ASSERT_TRUE(info.SaveParams(params));
  // The Info parameter is a nested block in TServerInfo's own codec, so it is deserialized again
  // to reach its inner records.
  const TBytes infoBlock = params.ReadBytesParam("Info");
  EXPECT_EQ(Layout(infoBlock), InfoLayout);
  TCommParams infoParams;
  ASSERT_TRUE(infoParams.Deserialize(infoBlock));
  EXPECT_EQ(Layout(infoParams.ReadBytesParam("Version")),
            "Version:String ReleaseDate:String ReleaseType:String ReleasePlatform:String Architecture:String");
  EXPECT_EQ(Layout(infoParams.ReadBytesParam("Usage")),
            "GlobalCPU:Integer UsedSystemMemory:Integer UsedGlobalMemory:Integer PhysicalMemory:Integer "
            "TotalConnections:Integer TotalClients:Integer InputTraffic:Int64 OutputTraffic:Int64");
  EXPECT_EQ(Layout(infoParams.ReadBytesParam("Archiving")), "InProgress:String Camera:String");
  // SlaveConnections is compressed, unlike the other nested blocks, so it must be decompressed
  // before its layout can be read. An empty list writes only "CO".
  EXPECT_EQ(Layout(DecompressBytes(params.ReadBytesParam("SlaveConnections"))), "CO:Integer");

  TServerDiskUsageList disks;
  disks.Add(SampleVolume("C:"));
  TCommParams diskParams;
  ASSERT_TRUE(disks.SaveParams(diskParams));
  // A list writes its count as "CO" followed by one "RECn" Bytes entry per item, starting at REC0.
  EXPECT_EQ(Layout(diskParams), "CO:Integer REC0:Bytes");
  const TBytes volume = diskParams.ReadBytesParam("REC0");
  EXPECT_EQ(Layout(volume),
            "VolumeID:String VolumeSize:Int64 FreeDiskSpace:Int64 AllocatedDiskSpace:Int64 Recordings:Bytes");
  TCommParams volumeParams;
  ASSERT_TRUE(volumeParams.Deserialize(volume));
  const TBytes recordings = volumeParams.ReadBytesParam("Recordings");
  EXPECT_EQ(Layout(recordings), "UsedDiskSpace:Int64 RecordingDays:Bytes EstRecordingDays:Bytes");
  TCommParams recordingParams;
  ASSERT_TRUE(recordingParams.Deserialize(recordings));
  // Both recording-day ranges share this layout of three Doubles; only the estimated one is
  // checked.
  EXPECT_EQ(Layout(recordingParams.ReadBytesParam("EstRecordingDays")), "Minimum:Double Maximum:Double Average:Double");
}

// Each case is a block that parses as parameters but must be refused by the command's LoadParams.
TEST_F(ServerInfoLibrary, DamagedBlocksAreRefused) {
  // A valid serialized TServerInfo. TBlockBuilder::From copies its parameters except the listed
  // names, so each Info case replaces exactly one field.
  const TBytes goodInfo = SampleInfo().Serialize();
  TCommParams twoAnnounced;
  // The count says two entries, but only REC0 follows. A short list must fail rather than load one
  // entry.
  twoAnnounced.CreateIntegerParam("CO", 2);
  twoAnnounced.CreateBytesParam("REC0", TRecordSerialization::SerializeRecord(TSlaveServerConnectionInfo{"a", "b"}));
  // A volume record holding only its VolumeID, with VolumeSize and the remaining fields absent.
  TCommParams volumeWithoutSize;
  volumeWithoutSize.CreateStringParam("VolumeID", "C:");
  // An IP list entry holding an Integer named "Data" rather than an address.
  TCommParams ipMistyped;
  ipMistyped.CreateIntegerParam("Data", 1);

  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCommCommand>()> make;
    TBytes block;
  };
  // Kinds must match exactly. UpTime as Integer, UTCDateTime as Double, ServerType as text and a
  // ServerType of 3 outside the enumeration are all refused. The server-time command conversely
  // refuses DateTime, because it expects Doubles.
  const std::vector<Case> cases = {
      {"info missing", [] { return std::make_unique<TCommCommandServerInfo>(); }, TBlockBuilder().Block()},
      {"info of no server type", [] { return std::make_unique<TCommCommandServerInfo>(); },
       TBlockBuilder()
           .Bytes("Info", TBlockBuilder().From(goodInfo, {"ServerType"}).Integer("ServerType", 3).Block())
           .Block()},
      {"info server type as text", [] { return std::make_unique<TCommCommandServerInfo>(); },
       TBlockBuilder()
           .Bytes("Info", TBlockBuilder().From(goodInfo, {"ServerType"}).String("ServerType", "msMaster").Block())
           .Block()},
      {"info up-time as Integer", [] { return std::make_unique<TCommCommandServerInfo>(); },
       TBlockBuilder().Bytes("Info", TBlockBuilder().From(goodInfo, {"UpTime"}).Integer("UpTime", 5).Block()).Block()},
      {"info time as Double", [] { return std::make_unique<TCommCommandServerInfo>(); },
       TBlockBuilder()
           .Bytes("Info", TBlockBuilder().From(goodInfo, {"UTCDateTime"}).Double("UTCDateTime", 1).Block())
           .Block()},
      {"slave list short of its count", [] { return std::make_unique<TCommCommandServerInfo>(); },
       TBlockBuilder()
           .Bytes("Info", goodInfo)
           .Bytes("SlaveConnections", CompressBytes(twoAnnounced.Serialize()))
           .Block()},
      {"server time without UTC", [] { return std::make_unique<TCommCommandServerTime>(); },
       TBlockBuilder().Double("LocalTime", 1).Block()},
      {"server time as DateTime", [] { return std::make_unique<TCommCommandServerTime>(); },
       TBlockBuilder().DateTime("LocalTime", 1).DateTime("UTCTime", 1).Block()},
      {"disk list short of its count", [] { return std::make_unique<TCommCommandServerDiskUsage>(); },
       TBlockBuilder().Bytes("Usage", TBlockBuilder().Integer("CO", 1).Block()).Block()},
      {"volume without its size", [] { return std::make_unique<TCommCommandServerDiskUsage>(); },
       TBlockBuilder()
           .Bytes("Usage", TBlockBuilder().Integer("CO", 1).Bytes("REC0", volumeWithoutSize.Serialize()).Block())
           .Block()},
      {"address of another kind", [] { return std::make_unique<TCommCommandServerIPList>(); },
       TBlockBuilder()
           .Bytes("IPs", TBlockBuilder().Integer("CO", 1).Bytes("REC0", ipMistyped.Serialize()).Block())
           .Block()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    // The block itself must parse, so the refusal comes from LoadParams and not from the parameter
    // decoder.
    ASSERT_TRUE(params.Deserialize(c.block));
    EXPECT_FALSE(c.make()->LoadParams(params));
  }
}

TEST_F(ServerInfoLibrary, ServerInfoLoadPaths) {
  // Without "DatabaseStatus": true, and the status is empty.
  TServerInfo info = SampleInfo();
  // back starts as the sample, so the missing DatabaseStatus clearing to "" is visible rather than
  // a default.
  TServerInfo back = SampleInfo();
  EXPECT_TRUE(back.Deserialize(TBlockBuilder().From(info.Serialize(), {"DatabaseStatus"}).Block()));
  EXPECT_EQ(back.DatabaseStatus, "");
  // Fields read before DatabaseStatus keep the serialized values.
  EXPECT_EQ(back.Usage.TotalClients, 7);

  // "Usage" that does not decode: false, Archiving left unread, DatabaseStatus still read.
  info.DatabaseStatus = "degraded";
  // Fields are read in layout order. Version comes before the broken Usage and is loaded.
  // Archiving comes after it and keeps "before" and its default InProgress. DatabaseStatus is
  // still read although the call returns false.
  TServerInfo partial;
  partial.Archiving.Camera = "before";
  EXPECT_FALSE(partial.Deserialize(
      TBlockBuilder().From(info.Serialize(), {"Usage"}).Bytes("Usage", TBytes{1, 2, 3}).Block()));
  EXPECT_EQ(partial.Version.Version, "7.4.2");
  EXPECT_EQ(partial.Archiving.Camera, "before");
  EXPECT_FALSE(partial.Archiving.InProgress);
  EXPECT_EQ(partial.DatabaseStatus, "degraded");

  // A command whose "Info" fails leaves its slave list as it was.
  TCommCommandServerInfo command;
  // A pre-existing entry shows whether the failed load replaced the list.
  command.SlaveConnections.Add({"10.0.0.9", "kept"});
  TCommParams params;
  // Info lacks UpTime and fails. The empty slave list is valid, yet it must not overwrite the kept
  // entry.
  TBlockBuilder()
      .Bytes("Info", TBlockBuilder().From(info.Serialize(), {"UpTime"}).Block())
      .Bytes("SlaveConnections", CompressBytes(TSlaveServerConnectionInfoList().Serialize()))
      .Into(params);
  EXPECT_FALSE(command.LoadParams(params));
  ASSERT_EQ(command.SlaveConnections.Count(), 1);
  EXPECT_EQ(command.SlaveConnections.GetItem(0).ID, "kept");
}

// TRecordSerialization's field table writes the record field by field, with different kinds from
// TServerInfo's own codec: UpTime as Integer, times as Double, ServerType as its enumeration name.
TEST_F(ServerInfoLibrary, ServerInfoFieldTableForTheFieldByFieldSenders) {
  TCommParams params;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(SampleInfo(), params));
  EXPECT_EQ(Layout(params),
            "Version:Bytes UpTime:Integer LocalDateTime:Double UTCDateTime:Double ServerType:String "
            "MasterStatus:String Usage:Bytes Archiving:Bytes DatabaseStatus:String");
  EXPECT_EQ(params.ReadStringParam("ServerType"), "msSlave");
  TServerInfo back;
  ASSERT_TRUE(TRecordSerialization::LoadRecordParams(back, params));
  // 4000000000 does not fit a signed 32-bit Integer, yet it comes back unchanged through the
  // Integer parameter.
  EXPECT_EQ(back.UpTime, 4000000000u);
  // Reloading through the field table and then serializing in the own codec gives the same bytes
  // as the sample. So both forms carry the same values.
  EXPECT_EQ(back.Serialize(), SampleInfo().Serialize());
}

TEST_F(ServerInfoLibrary, WireValuesOfTheClassForm) {
  TCommCommandSlaveServerSyncItems sync;
  sync.SyncItems = {TServerMasterSlaveSyncItemType::msiUsers, TServerMasterSlaveSyncItemType::msiLPR};
  TCommParams syncParams;
  ASSERT_TRUE(sync.SaveParams(syncParams));
  // The set of sync items travels as a single byte.
  EXPECT_EQ(syncParams.ReadBytesParam("SyncItems"), TBytes{0x22});

  TCommCommandServerType type;
  type.ServerType = TServerMasterSlaveType::msMaster;
  type.IsFailover = true;
  TCommParams typeParams;
  ASSERT_TRUE(type.SaveParams(typeParams));
  // In this command, enumerations travel as their member names and booleans as "True" or "False".
  EXPECT_EQ(typeParams.ReadStringParam("ServerType"), "msMaster");
  EXPECT_EQ(typeParams.ReadStringParam("IsFailover"), "True");

  TServerFeatures features;
  features.Bookmark = true;
  TCommParams featureParams;
  ASSERT_TRUE(featureParams.Deserialize(features.Serialize()));
  // The feature record writes sixteen flags, each as the text "True" or "False", whether set or
  // not.
  ASSERT_EQ(featureParams.Count(), 16u);
  int trues = 0;
  for (size_t i = 0; i < featureParams.Count(); ++i) {
    const std::string name = featureParams.Param(i).Name();
    const std::string value = featureParams.ReadStringParam(name);
    EXPECT_TRUE(value == "True" || value == "False") << name;
    trues += value == "True";
  }
  // Only Bookmark was set, so exactly one flag reads "True".
  EXPECT_EQ(trues, 1);
  EXPECT_EQ(featureParams.ReadStringParam("Bookmark"), "True");
  // Bookmark sits at index 11, so the flag order is part of the wire form.
  EXPECT_EQ(featureParams.Param(11).Name(), "Bookmark");
}

}  // namespace
}  // namespace roamlens
