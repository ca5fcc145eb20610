/*
 * Tests the bookmark command module: registration of its four classes and its startup hook, round
 * trips of every command against its parameter layout, and the nested layout of a bookmark block.
 * It also checks how loading reacts to missing or mistyped fields. A TBookmarkData block wraps an
 * inner bookmark record, two item lists and the recording-lock settings. Both the inner record and
 * the outer block stop reading at the first missing required field. The OK flag of the set reply
 * accepts both String and Boolean forms.
 */
#include "UBookmarkLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "UCommandTestKit.h"

namespace roamlens {
namespace {

using namespace testkit;

// Server information, system objects, audio, relay and audit come first in the fuzz target's
// class list.
constexpr size_t BookmarkSeedOffset = 55;

// Fills every field, with two cameras and one locked recording, so the Cameras list layout shows a
// count followed by two items.
TBookmarkData SampleBookmark() {
  TBookmarkData data;
  // Inner record fields in order: hash code, title, color, start, end, remarks and user, matching
  // the Bookmark layout checked below.
  data.Bookmark = {"hash-1", "Break-in", 0x00FF00, TDateTime(46012.25), TDateTime(46012.5), "rear door", "alice"};
  data.Cameras.Items = {"cam-1", "cam-2"};
  data.LockRecording = true;
  data.LockRecordingExpirationEnabled = true;
  data.LockRecordingExpiration = TDateTime(46042);
  data.LockRecordings.Items = {"rec-9"};
  return data;
}

class BookmarkLibrary : public ::testing::Test {
protected:
  void SetUp() override { EnsureRegistered(RegisterBookmarkCommands, TCommCommandDelBookmarkOK::ClassName); }
};

TEST_F(BookmarkLibrary, RegistrationAndRoundTrips) {
  ExpectModuleRegistration<TBookmarkCommands>(RegisterBookmarkCommands, {"TCommCommandSetBookmark", "TCommCommandSetBookmarkOK",
                                                      "TCommCommandDelBookmark", "TCommCommandDelBookmarkOK"});
  // The factory is released before and after, so the size check sees only the startup hook's
  // single registration. Registration is then ensured again for the round trips that follow.
  TCommandMapListLazyFactory::ReleaseObj();
  RegisterBookmarkLibraryStartup();
  ASSERT_EQ(TCommandMapListLazyFactory::Singleton().size(), 1u);
  EXPECT_EQ(TCommandMapListLazyFactory::Singleton()[0], &RegisterBookmarkCommands);
  TCommandMapListLazyFactory::ReleaseObj();
  EnsureRegistered(RegisterBookmarkCommands, TCommCommandDelBookmarkOK::ClassName);

  // Each case pairs a command factory with the name:type layout its saved parameters must have.
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  const std::vector<Case> cases = {
      {[] {
         auto c = std::make_unique<TCommCommandSetBookmark>();
         c->Data = SampleBookmark();
         return c;
       },
       "Data:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandSetBookmarkOK>();
         c->ErrorMsg = "disk full";
         c->OK = true;
         return c;
       },
       "ErrorMsg:String OK:String"},
      {[] {
         auto c = std::make_unique<TCommCommandDelBookmark>();
         c->HashCode = "hash-1";
         c->RemoveRecordingLocks = true;
         c->BookmarkTitle = "Break-in";
         c->Cameras.Items = {"cam-1"};
         return c;
       },
       "HashCode:String RemoveRecordingLocks:Boolean BookmarkTitle:String Cameras:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandDelBookmarkOK>();
         // The registration error is saved by name, which is why the layout shows it as a String.
         c->RegistrationError = reErrorDeletingObject;
         return c;
       },
       "RegistrationError:String"},
  };
  ForEachListedRow<TBookmarkCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  // Each command also becomes a seed, numbered from BookmarkSeedOffset.
  for (const Case& c : cases) WriteVocabularySeed(RegisterBookmarkCommands, BookmarkSeedOffset, *c.make());
  EnsureRegistered(RegisterBookmarkCommands, TCommCommandDelBookmarkOK::ClassName);

  // The outer block nests the bookmark and both item lists as byte blocks, while the lock
  // expiration travels as a DateTime.
  const TBytes block = SampleBookmark().Serialize();
  EXPECT_EQ(Layout(block),
            "Bookmark:Bytes Cameras:Bytes LockRecording:Boolean LockRecordingExpirationEnabled:Boolean "
            "LockRecordingExpiration:DateTime LockRecordings:Bytes");
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(block));
  EXPECT_EQ(Layout(params.ReadBytesParam("Bookmark")),
            "HashCode:String Title:String Color:Integer StartDate:DateTime EndDate:DateTime Remarks:String "
            "User:String");
  // Item lists carry an explicit Count and then Item0, Item1 and so on.
  EXPECT_EQ(Layout(params.ReadBytesParam("Cameras")), "Count:Integer Item0:String Item1:String");

  TBookmarkData back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.Bookmark.User, "alice");
  EXPECT_EQ(back.Cameras.Items, SampleBookmark().Cameras.Items);
  EXPECT_EQ(back.LockRecordings.Items, SampleBookmark().LockRecordings.Items);
  EXPECT_TRUE(back.LockRecordingExpirationEnabled);

  // "OK" is a String; a Boolean one is read too, and a missing one leaves the field.
  TCommCommandSetBookmarkOK ok;
  ok.OK = false;
  TCommParams okParams;
  ASSERT_TRUE(ok.SaveParams(okParams));
  // A false flag is written as the text False.
  EXPECT_EQ(okParams.ReadStringParam("OK"), "False");
  TCommParams booleanOK;
  TBlockBuilder().Boolean("OK", true).Into(booleanOK);
  // A Boolean OK parameter is accepted as well and sets the flag.
  ASSERT_TRUE(ok.LoadParams(booleanOK));
  EXPECT_TRUE(ok.OK);
  TCommParams none;
  // With no OK parameter at all, the load still succeeds and the true read before stays.
  ASSERT_TRUE(ok.LoadParams(none));
  EXPECT_TRUE(ok.OK);
}

TEST_F(BookmarkLibrary, RecordLoadPaths) {
  const TBytes good = SampleBookmark().Serialize();
  TCommParams goodParams;
  ASSERT_TRUE(goodParams.Deserialize(good));
  const TBytes goodBookmark = goodParams.ReadBytesParam("Bookmark");

  // Without "Color" the inner reading stops there, but the bookmark still loads.
  TBookmarkData withoutColor;
  // The preset Remarks and Color show which inner fields were reached. Reading stops at the
  // missing Color, so the hash and title before it are read, while Color and the fields after it
  // keep their values.
  withoutColor.Bookmark.Remarks = "kept";
  withoutColor.Bookmark.Color = 7;
  // The outer block takes a Bookmark without Color, followed by every other outer field of the
  // good block. It still loads, and the outer fields such as LockRecording are read.
  ASSERT_TRUE(withoutColor.Deserialize(TBlockBuilder()
                                           .Bytes("Bookmark", TBlockBuilder().From(goodBookmark, {"Color"}).Block())
                                           .From(good, {"Bookmark"})
                                           .Block()));
  EXPECT_EQ(withoutColor.Bookmark.HashCode, "hash-1");
  EXPECT_EQ(withoutColor.Bookmark.Title, "Break-in");
  EXPECT_EQ(withoutColor.Bookmark.Color, 7);
  EXPECT_EQ(withoutColor.Bookmark.Remarks, "kept");
  EXPECT_TRUE(withoutColor.LockRecording);

  TBookmarkDBData db;
  // The database record alone fails without EndDate, with StartDate given as a Double instead of a
  // DateTime, and on bytes that are not a block.
  EXPECT_FALSE(db.Deserialize(TBlockBuilder().From(goodBookmark, {"EndDate"}).Block()));
  EXPECT_FALSE(db.Deserialize(TBlockBuilder().From(goodBookmark, {"StartDate"}).Double("StartDate", 1).Block()));
  EXPECT_FALSE(db.Deserialize(TBytes{1, 2}));

  // "LockRecordingExpiration" is required and read before "LockRecordings".
  TBookmarkData noExpiration;
  // The load fails after LockRecording has already been read, and LockRecordings, which comes
  // later, stays empty.
  EXPECT_FALSE(noExpiration.Deserialize(TBlockBuilder().From(good, {"LockRecordingExpiration"}).Block()));
  EXPECT_TRUE(noExpiration.LockRecording);
  EXPECT_TRUE(noExpiration.LockRecordings.Items.empty());
  // An empty byte array fails to load.
  EXPECT_FALSE(TBookmarkData().Deserialize(TBytes()));

  TCommCommandSetBookmark set;
  TCommParams setParams;
  // The set command fails when its Data block fails to load, and also when Data is missing.
  TBlockBuilder().Bytes("Data", TBlockBuilder().From(good, {"LockRecordingExpiration"}).Block()).Into(setParams);
  EXPECT_FALSE(set.LoadParams(setParams));
  TCommParams noData;
  EXPECT_FALSE(set.LoadParams(noData));

  // Deleting: no parameters gives false (no "Cameras" block), "Count" 0 gives true.
  TCommCommandDelBookmark del;
  TCommParams empty;
  // With no parameters the load fails because there is no Cameras block. The fields stay at their
  // defaults.
  EXPECT_FALSE(del.LoadParams(empty));
  EXPECT_EQ(del.HashCode, "");
  EXPECT_FALSE(del.RemoveRecordingLocks);
  TCommParams zero;
  // A Cameras block with Count 0 is enough for a successful load with no cameras.
  TBlockBuilder().Bytes("Cameras", TBlockBuilder().Integer("Count", 0).Block()).Into(zero);
  EXPECT_TRUE(del.LoadParams(zero));
  EXPECT_TRUE(del.Cameras.Items.empty());
}

}  // namespace
}  // namespace roamlens
