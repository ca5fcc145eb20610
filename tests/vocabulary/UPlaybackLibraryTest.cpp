/*
 * Exercises the playback library at two levels. First, the free timeline-list serializers and the
 * available-days camera block: key layouts, null slots for entries that are missing or broken,
 * compression, and rejection of out-of-range counts. Second, the nineteen registered command
 * classes: registration order, a round trip and fuzz seed for each, the nested blocks inside
 * SessionInfo and Frame metadata, LoadParams results for damaged blocks, and replacement of
 * timeline entries on reload. The TEST_F cases share a fixture whose SetUp makes sure the playback
 * commands are registered first.
 */
#include "UPlaybackLibrary.h"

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

// Module offset of the playback commands in the fuzz target's class table (after the users
// commands).
constexpr size_t PlaybackFuzzOffset = 59 + 31;

// SetUp runs before each TEST_F here, so every test starts with RegisterPlaybackCommands applied,
// named by its last class.
class PlaybackLibrary : public ::testing::Test {
protected:
  void SetUp() override { EnsureRegistered(RegisterPlaybackCommands, TCommCommandPlaybackAvailableDays::ClassName); }
};

// Start and End are TDateTime day numbers. The entry is returned through the base pointer so it
// can be pushed straight into a TPlaybackTimelineDataList.
std::unique_ptr<TPlaybackTimelineData> Recording(TMediaKind Kind, int32_t FrameType, double Start, double End) {
  auto entry = std::make_unique<TPlaybackTimelineRecordingData>();
  entry->MediaKind = Kind;
  entry->FrameType = FrameType;
  entry->StartTime = TDateTime(Start);
  entry->EndTime = TDateTime(End);
  return entry;
}

// A reference dynamic_cast throws std::bad_cast if the entry is not a recording, so a wrong kind
// fails the test instead of reading the wrong object.
const TPlaybackTimelineRecordingData& AsRecording(const std::unique_ptr<TPlaybackTimelineData>& Entry) {
  return dynamic_cast<const TPlaybackTimelineRecordingData&>(*Entry);
}

// Sample session info shared by the open, opened and updated rows. Its Data part, including the
// five-value TimePeriod, becomes the nested blocks checked at the end of the round-trip test.
TPlaybackSessionInfo SampleSessionInfo() {
  TPlaybackSessionInfo info;
  info.Data.ID = "session-7";
  info.Data.Camera = "Gate";
  info.Data.MediaKind = TMediaKind::mkAudio;
  info.Data.TimePeriod = {600, TDateTime(46000), TDateTime(0.25), TDateTime(46001), TDateTime(0.75)};
  info.Data.SourceStorage = TPlaybackSourceStorage::psEdgeStorage;
  info.RecordCount = 1200;
  info.FirstTimestamp = TDateTime(46000.25);
  info.LastTimestamp = TDateTime(46001.75);
  return info;
}

// The middle entry is the base class, which the serializer leaves out. CO still counts all three
// entries, and keys follow list position from 1, so the records appear as REC1 and REC3 with no
// REC2.
TEST(PlaybackTimeline, EntriesKeyedFromOneAndNonRecordingEntriesLeftOut) {
  TPlaybackTimelineDataList list;
  list.push_back(Recording(TMediaKind::mkVideo, 300, 46000.1, 46000.2));
  list.push_back(std::make_unique<TPlaybackTimelineData>());
  list.push_back(Recording(TMediaKind::mkMetadata, 2, 46000.3, 46000.4));
  const TBytes block = SerializePlaybackTimelineDataList(list, false);
  // Layout lists each key with its stored type in the order written.
  EXPECT_EQ(Layout(block), "CO:Integer REC1:Bytes REC3:Bytes");
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(block));
  EXPECT_EQ(params.ReadIntegerParam("CO"), 3);
  // TP precedes the recording fields and is the tag that the broken-entry cases set to another
  // value.
  EXPECT_EQ(Layout(params.ReadBytesParam("REC3")), "TP:Integer MK:Integer FT:Integer ST:DateTime ET:DateTime");

  TPlaybackTimelineDataList back;
  // Reading returns false because REC2 is absent. It still sizes the list to CO and leaves index 1
  // null while filling the other two slots.
  EXPECT_FALSE(DeserializePlaybackTimelineDataList(back, block, false));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1], nullptr);
  EXPECT_EQ(AsRecording(back[0]).FrameType, 300);
  EXPECT_EQ(AsRecording(back[2]).MediaKind, TMediaKind::mkMetadata);
  EXPECT_EQ(AsRecording(back[2]).EndTime, TDateTime(46000.4));

  // Compressed, the same block inside.
  EXPECT_EQ(DecompressBytes(SerializePlaybackTimelineDataList(list, true)), block);

  // Empty: "CO" 0, an empty list, true.
  const TBytes empty = SerializePlaybackTimelineDataList({}, true);
  // With a count of 0, the compressed empty list holds only the CO key.
  EXPECT_EQ(Layout(DecompressBytes(empty)), "CO:Integer");
  // The null pushed here shows that a successful read of the empty block clears what the list
  // already held.
  back.push_back(nullptr);
  EXPECT_TRUE(DeserializePlaybackTimelineDataList(back, empty, true));
  EXPECT_TRUE(back.empty());
}

// Each case corrupts only REC1 and keeps REC2 good. The expected result is false overall, a null
// first slot, and the second entry fully read, so one bad entry does not stop the rest.
TEST(PlaybackTimeline, BrokenEntriesAreNullAndTheOthersStillRead) {
  // Takes the REC1 bytes from a real one-entry serialization, so the good entry has exactly the
  // serializer's layout.
  const TBytes good = [] {
    TPlaybackTimelineDataList one;
    one.push_back(Recording(TMediaKind::mkAudio, 402, 1, 2));
    TCommParams params;
    params.Deserialize(SerializePlaybackTimelineDataList(one, false));
    return params.ReadBytesParam("REC1");
  }();
  struct Case {
    const char* name;
    TBytes entry;
  };
  // From(good, {key}) copies the good entry without that key, and a later call may add it back
  // with another type or value. The cases cover a foreign TP tag of 2, missing TP or ET, ST stored
  // as Double instead of DateTime, and MK of 3, which the case name calls a media kind of no
  // member.
  const std::vector<Case> cases = {
      {"empty block", TBytes{}},
      {"another kind", TBlockBuilder().From(good, {"TP"}).Integer("TP", 2).Block()},
      {"no kind", TBlockBuilder().From(good, {"TP"}).Block()},
      {"no end time", TBlockBuilder().From(good, {"ET"}).Block()},
      {"start time as Double", TBlockBuilder().From(good, {"ST"}).Double("ST", 1).Block()},
      {"media kind of no member", TBlockBuilder().From(good, {"MK"}).Integer("MK", 3).Block()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CO 2 tells the reader to look for REC1 and REC2.
    const TBytes block = TBlockBuilder().Integer("CO", 2).Bytes("REC1", c.entry).Bytes("REC2", good).Block();
    TPlaybackTimelineDataList list;
    EXPECT_FALSE(DeserializePlaybackTimelineDataList(list, block, false));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], nullptr);
    ASSERT_NE(list[1], nullptr);
    EXPECT_EQ(AsRecording(list[1]).FrameType, 402);
  }

  // A count beyond the cap, or negative, sizes nothing.
  for (const int32_t count : {MaxTimelineEntries + 1, 2000000000, -1}) {
    // The list starts with one entry. A rejected count must still leave it empty rather than
    // keeping the old entry or sizing a huge or negative vector.
    TPlaybackTimelineDataList list;
    list.push_back(Recording(TMediaKind::mkVideo, 1, 0, 0));
    EXPECT_FALSE(DeserializePlaybackTimelineDataList(list, TBlockBuilder().Integer("CO", count).Block(), false));
    EXPECT_TRUE(list.empty());
  }
}

// Assign copies from another recording, throws an Exception with "Unsupported data class" when
// given the base type, and the base class's own Assign accepts a recording without throwing.
TEST(PlaybackTimeline, AssignCopiesRecordingsAndRefusesOtherKinds) {
  TPlaybackTimelineRecordingData target;
  // The temporary recording lives until the end of the full expression, which is long enough for
  // Assign to copy from it.
  target.Assign(*Recording(TMediaKind::mkAudio, 401, 3, 4));
  EXPECT_EQ(target.FrameType, 401);
  EXPECT_EQ(target.StartTime, TDateTime(3));
  try {
    target.Assign(TPlaybackTimelineData());
    ADD_FAILURE() << "assigning another kind did not raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unsupported data class");
  }
  TPlaybackTimelineData base;
  base.Assign(target);  // does nothing
}

// The camera block has CAMERA, then COUNT, then one DateTime per day keyed RecordingDays0,
// RecordingDays1 and so on, counted from 0 unlike the timeline's REC1.
TEST(PlaybackAvailableDays, OwnBlockWithCountAndDays) {
  TPlaybackAvailableDaysCamera none;
  none.Camera = "Gate";
  EXPECT_EQ(Layout(none.Serialize()), "CAMERA:String COUNT:Integer");
  // back is pre-filled with one day, so the empty result after Deserialize shows that loading
  // replaces the days rather than appending.
  TPlaybackAvailableDaysCamera back;
  back.RecordingDays = {TDateTime(1)};
  ASSERT_TRUE(back.Deserialize(none.Serialize()));
  EXPECT_TRUE(back.RecordingDays.empty());

  TPlaybackAvailableDaysCamera two{"Gate", {TDateTime(46000), TDateTime(46002)}};
  EXPECT_EQ(Layout(two.Serialize()), "CAMERA:String COUNT:Integer RecordingDays0:DateTime RecordingDays1:DateTime");
  ASSERT_TRUE(back.Deserialize(two.Serialize()));
  EXPECT_EQ(back.RecordingDays, two.RecordingDays);

  // Rejected blocks: empty, no COUNT, COUNT 2 with only one day present, a count of two billion,
  // and a negative count.
  for (const TBytes& bad : {TBytes{}, TBlockBuilder().String("CAMERA", "x").Block(),
                            TBlockBuilder().Integer("COUNT", 2).DateTime("RecordingDays0", 1).Block(),
                            TBlockBuilder().Integer("COUNT", 2000000000).Block(),
                            TBlockBuilder().Integer("COUNT", -1).Block()}) {
    TPlaybackAvailableDaysCamera camera;
    EXPECT_FALSE(camera.Deserialize(bad));
  }
}

// The nineteen names are given in the order the module is expected to register them, and the
// template argument ties the check to TPlaybackCommands.
TEST_F(PlaybackLibrary, RegistersItsNineteenClassesInTableOrder) {
  ExpectModuleRegistration<TPlaybackCommands>(
      RegisterPlaybackCommands,
      {"TCommCommandPlaybackOpenSession", "TCommCommandPlaybackSessionOpened", "TCommCommandPlaybackCloseSession",
       "TCommCommandPlaybackGetFrame", "TCommCommandPlaybackFrame", "TCommCommandPlaybackExtendSession",
       "TCommCommandPlaybackSessionUpdated", "TCommCommandPlaybackSessionMessage",
       "TCommCommandPlaybackGetTimelineData", "TCommCommandPlaybackTimelineData", "TCommCommandPlaybackGetSnapshot",
       "TCommCommandPlaybackSnapshot", "TCommCommandPlaybackClearPendingSnapshots", "TCommCommandPlaybackExportStart",
       "TCommCommandPlaybackExportEnd", "TCommCommandPlaybackGetArchivedRecords",
       "TCommCommandPlaybackArchivedRecords", "TCommCommandPlaybackGetAvailableDays",
       "TCommCommandPlaybackAvailableDays"});

  ExpectStartupAddsRegistration(RegisterPlaybackLibraryStartup, RegisterPlaybackCommands);
}

// Each row builds a command with values that differ from the defaults and gives the expected
// top-level key layout. ForEachListedRow runs the rows against TPlaybackCommands, then each row is
// also written as a fuzz seed at PlaybackFuzzOffset.
TEST_F(PlaybackLibrary, EveryCommandRoundTripsThroughTheRegistry) {
  // One request identifier is shared by the GetFrame, Frame, GetSnapshot and Snapshot rows.
  const TTUID request = TTUID::CreateNew("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  const std::vector<Case> cases = {
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackOpenSession>();
         c->SessionData = SampleSessionInfo().Data;
         return c;
       },
       "SessionData:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackSessionOpened>();
         c->SessionInfo = SampleSessionInfo();
         return c;
       },
       "SessionInfo:Bytes"},
      {[] { return std::make_unique<TCommCommandPlaybackCloseSession>(); }, ""},
      {[request] {
         auto c = std::make_unique<TCommCommandPlaybackGetFrame>();
         c->RequestID = request;
         // 2^40 does not fit in 32 bits, so the round trip only holds because FrameIndex travels
         // as Int64.
         c->FrameIndex = 1LL << 40;
         c->MetadataOnly = true;
         return c;
       },
       "RequestID:String FrameIndex:Int64 MetadataOnly:String"},
      {[request] {
         auto c = std::make_unique<TCommCommandPlaybackFrame>();
         c->ErrorCode = TPlaybackErrorCode::peDecryptionError;
         c->Metadata = {77, true, 301, TDateTime(46000.5), 25, TDateTime(46000.49), TDateTime(46000.51)};
         c->Data = TBytes{0, 0, 0, 1, 0x65};
         c->RequestID = request;
         c->FrameIndex = 77;
         c->MetadataOnly = true;
         return c;
       },
       "ErrorCode:String Metadata:Bytes Data:Bytes RequestID:String FrameIndex:Int64 MetadataOnly:String"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackExtendSession>();
         c->ExtendToMax = true;
         // FinalTimestamp is stored as Double, while the export rows store their ranges as
         // DateTime. Each layout string pins the type.
         c->FinalTimestamp = TDateTime(46002.5);
         return c;
       },
       "ExtendToMax:String FinalTimestamp:Double"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackSessionUpdated>();
         c->SessionInfo = SampleSessionInfo();
         return c;
       },
       "SessionInfo:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackSessionMessage>();
         c->MsgType = TPlaybackMsgType::pmWarning;
         c->Msg = "storage slow";
         return c;
       },
       "MsgType:String Msg:String"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackGetTimelineData>();
         c->Operation = TPlaybackGetTimelineDataOperation::tdoContinue;
         c->IdentifyFrameType = true;
         return c;
       },
       "Operation:String IdentifyFrameType:String"},
      {[] {
         // In this command ErrorCode and ResponseType travel as Integer, while Frame and Snapshot
         // send their error codes as String.
         auto c = std::make_unique<TCommCommandPlaybackTimelineData>();
         c->ErrorCode = TPlaybackErrorCode::peDecodingError;
         c->ResponseType = TPlaybackTimelineDataResponseType::tdrContainsProgress;
         c->Data.push_back(Recording(TMediaKind::mkVideo, 300, 46000.1, 46000.2));
         c->Data.push_back(Recording(TMediaKind::mkAudio, 401, 46000.3, 46000.4));
         c->Progress = 55;
         return c;
       },
       "ErrorCode:Integer ResponseType:Integer Data:Bytes Progress:Integer"},
      {[request] {
         auto c = std::make_unique<TCommCommandPlaybackGetSnapshot>();
         c->RequestID = request;
         c->Timestamp = TDateTime(46000.7);
         c->Width = 640;
         c->Height = 480;
         return c;
       },
       "RequestID:String Timestamp:Double Width:Integer Height:Integer"},
      {[request] {
         auto c = std::make_unique<TCommCommandPlaybackSnapshot>();
         c->ErrorCode = TPlaybackSessionSnapshotErrorCode::srSnapshotNotFound;
         c->RequestID = request;
         c->Timestamp = TDateTime(46000.7);
         c->JPEGSnapshot = TBytes{0xFF, 0xD8, 0xFF, 0xD9};
         return c;
       },
       "ErrorCode:String RequestID:String Timestamp:Double JPEGSnapshot:Bytes"},
      {[] { return std::make_unique<TCommCommandPlaybackClearPendingSnapshots>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackExportStart>();
         c->Cameras.Items = {"Gate", "Lobby"};
         c->RangeStart = TDateTime(46000.1);
         c->RangeEnd = TDateTime(46000.2);
         c->ExportPath = "/srv/export/a";
         return c;
       },
       "Cameras:Bytes RangeStart:DateTime RangeEnd:DateTime ExportPath:String"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackExportEnd>();
         c->Cameras.Items = {"Gate"};
         c->RangeStart = TDateTime(46000.1);
         c->RangeEnd = TDateTime(46000.2);
         c->ExportPath = "/srv/export/a";
         // 5 shifted left by 32 needs 64 bits, matching ExportSize:Int64.
         c->ExportSize = 5LL << 32;
         return c;
       },
       "Cameras:Bytes RangeStart:DateTime RangeEnd:DateTime ExportPath:String ExportSize:Int64"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackGetArchivedRecords>();
         c->Camera = "Gate";
         return c;
       },
       "Camera:String"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackArchivedRecords>();
         c->Camera = "Gate";
         c->Archive.Add(TDateTime(46000));
         c->Archive.Add(TDateTime(46001));
         return c;
       },
       "Camera:String Archive:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackGetAvailableDays>();
         c->Cameras.Items = {"Gate", "Lobby"};
         return c;
       },
       "Cameras:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandPlaybackAvailableDays>();
         c->List.Add({"Gate", {TDateTime(46000), TDateTime(46003)}});
         c->List.Add({"Lobby", {}});
         return c;
       },
       "List:Bytes"},
  };
  // Nineteen rows for nineteen registered classes, so a class added without a row fails here.
  ASSERT_EQ(cases.size(), 19u);
  ForEachListedRow<TPlaybackCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  for (const Case& c : cases) WriteVocabularySeed(RegisterPlaybackCommands, PlaybackFuzzOffset, *c.make());
  EnsureRegistered(RegisterPlaybackCommands, TCommCommandPlaybackAvailableDays::ClassName);

  // The nested blocks.
  TCommCommandPlaybackSessionOpened opened;
  // Opens the nested blocks one level at a time: SessionInfo holds Data, and Data holds
  // TimePeriod.
  opened.SessionInfo = SampleSessionInfo();
  TCommParams params;
  ASSERT_TRUE(opened.SaveParams(params));
  TCommParams info;
  ASSERT_TRUE(info.Deserialize(params.ReadBytesParam("SessionInfo")));
  EXPECT_EQ(Layout(info), "Data:Bytes RecordCount:Integer FirstTimestamp:Double LastTimestamp:Double");
  TCommParams data;
  ASSERT_TRUE(data.Deserialize(info.ReadBytesParam("Data")));
  EXPECT_EQ(Layout(data), "ID:String Camera:String MediaKind:String TimePeriod:Bytes SourceStorage:String");
  // The media kind enum travels as its member name, not its number.
  EXPECT_EQ(data.ReadStringParam("MediaKind"), "mkAudio");
  EXPECT_EQ(Layout(data.ReadBytesParam("TimePeriod")),
            "SecondsAgo:Integer InitialDate:Double InitialTime:Double FinalDate:Double FinalTime:Double");

  // A default-constructed frame still writes a Metadata block with all seven keys.
  TCommCommandPlaybackFrame frame;
  TCommParams frameParams;
  ASSERT_TRUE(frame.SaveParams(frameParams));
  EXPECT_EQ(Layout(frameParams.ReadBytesParam("Metadata")),
            "FrameNum:Int64 Watermark:String FrameType:Integer Timestamp:Double FPS:Integer PriorTimestamp:Double "
            "NextTimestamp:Double");

  TCommCommandPlaybackGetFrame get;
  get.MetadataOnly = true;
  TCommParams getParams;
  ASSERT_TRUE(get.SaveParams(getParams));
  // Booleans are written as the String "True" or "False".
  EXPECT_EQ(getParams.ReadStringParam("MetadataOnly"), "True");

  // Snapshot responses are keyed from REC0, and Result is written as a String that reads back to
  // the same enum member.
  TPlaybackSnapshotResponseList snapshots;
  snapshots.Add({"Gate", TBytes{1, 2}, TSnapshotRetrieverResult::srrDecodingError});
  TCommParams snapshotParams;
  ASSERT_TRUE(snapshotParams.Deserialize(snapshots.Serialize()));
  EXPECT_EQ(Layout(snapshotParams.ReadBytesParam("REC0")), "Camera:String Snapshot:Bytes Result:String");
  TPlaybackSnapshotResponseList snapshotsBack;
  ASSERT_TRUE(snapshotsBack.Deserialize(snapshots.Serialize()));
  EXPECT_EQ(snapshotsBack.GetItem(0).Result, TSnapshotRetrieverResult::srrDecodingError);
}

// Each row deserializes a block and compares the LoadParams result. The rows show that Data is
// optional for the timeline command, while Progress, ErrorCode, a valid ResponseType and every
// export-end key are required, and that nested lists that fail to read fail the whole load.
TEST_F(PlaybackLibrary, FailureRows) {
  TCommCommandPlaybackTimelineData timeline;
  timeline.Data.push_back(Recording(TMediaKind::mkVideo, 1, 0, 1));
  TCommParams saved;
  ASSERT_TRUE(timeline.SaveParams(saved));
  // A full saved timeline command, which the omission rows trim key by key.
  const TBytes good = saved.Serialize();
  // An empty camera list, used for the row where available days load successfully with no cameras.
  const TBytes days = TPlaybackAvailableDaysCameraList().Serialize();
  const TBytes cameras = TSerializableStringArray{{"Gate"}}.Serialize();

  struct Case {
    const char* name;
    std::function<std::unique_ptr<TCommCommand>()> make;
    TBytes block;
    bool result;
  };
  auto timelineCommand = [] { return std::make_unique<TCommCommandPlaybackTimelineData>(); };
  auto exportEnd = [] { return std::make_unique<TCommCommandPlaybackExportEnd>(); };
  auto availableDays = [] { return std::make_unique<TCommCommandPlaybackAvailableDays>(); };
  auto getAvailableDays = [] { return std::make_unique<TCommCommandPlaybackGetAvailableDays>(); };
  // A complete export-end block. Each export row removes or retypes exactly one key of it.
  const TBytes exportBlock = TBlockBuilder()
                                 .Bytes("Cameras", cameras)
                                 .DateTime("RangeStart", 1)
                                 .DateTime("RangeEnd", 2)
                                 .String("ExportPath", "p")
                                 .Int64("ExportSize", 3)
                                 .Block();
  const std::vector<Case> cases = {
      {"timeline without Progress", timelineCommand, TBlockBuilder().From(good, {"Progress"}).Block(), false},
      {"timeline without ErrorCode", timelineCommand, TBlockBuilder().From(good, {"ErrorCode"}).Block(), false},
      {"timeline with a response of no member", timelineCommand,
       TBlockBuilder().From(good, {"ResponseType"}).Integer("ResponseType", 4).Block(), false},
      {"timeline without Data", timelineCommand, TBlockBuilder().From(good, {"Data"}).Block(), true},
      {"timeline with a huge count", timelineCommand,
       TBlockBuilder()
           .From(good, {"Data"})
           .Bytes("Data", CompressBytes(TBlockBuilder().Integer("CO", 2000000000).Block()))
           .Block(),
       false},
      {"export end complete", exportEnd, exportBlock, true},
      {"export end without size", exportEnd, TBlockBuilder().From(exportBlock, {"ExportSize"}).Block(), false},
      {"export end without path", exportEnd, TBlockBuilder().From(exportBlock, {"ExportPath"}).Block(), false},
      {"export end with the range as Double", exportEnd,
       TBlockBuilder().From(exportBlock, {"RangeEnd"}).Double("RangeEnd", 2).Block(), false},
      {"export end without cameras", exportEnd, TBlockBuilder().From(exportBlock, {"Cameras"}).Block(), false},
      {"archive of a broken list", [] { return std::make_unique<TCommCommandPlaybackArchivedRecords>(); },
       TBlockBuilder().String("Camera", "Gate").Bytes("Archive", TBlockBuilder().Integer("CO", 1).Block()).Block(),
       false},
      {"available days with a broken item", availableDays,
       TBlockBuilder()
           .Bytes("List",
                  TBlockBuilder().Integer("CO", 1).Bytes("REC0", TBlockBuilder().Integer("COUNT", 1).Block()).Block())
           .Block(),
       false},
      {"available days empty", availableDays, TBlockBuilder().Bytes("List", days).Block(), true},
      {"requested days of no block", getAvailableDays, TBlockBuilder().Bytes("Cameras", TBytes{1, 2}).Block(), false},
      {"requested days", getAvailableDays, TBlockBuilder().Bytes("Cameras", cameras).Block(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    // The outer block always parses, so any false result must come from LoadParams itself.
    ASSERT_TRUE(params.Deserialize(c.block));
    EXPECT_EQ(c.make()->LoadParams(params), c.result);
  }
}

TEST_F(PlaybackLibrary, ReloadingATimelineFreesTheEarlierEntries) {
  TCommCommandPlaybackTimelineData sent;
  // Entry i gets frame type i and spans day i to day i+1, so the last entry's frame type is 2.
  for (int i = 0; i < 3; ++i) sent.Data.push_back(Recording(TMediaKind::mkVideo, i, i, i + 1));
  TCommParams params;
  ASSERT_TRUE(sent.SaveParams(params));
  TCommCommandPlaybackTimelineData received;
  ASSERT_TRUE(received.LoadParams(params));
  ASSERT_TRUE(received.LoadParams(params));  // the leak checker sees the first three freed
  // After a second load the size is still three, so reloading replaces the earlier entries instead
  // of appending to them.
  ASSERT_EQ(received.Data.size(), 3u);
  EXPECT_EQ(AsRecording(received.Data[2]).FrameType, 2);
}

}  // namespace
}  // namespace roamlens
