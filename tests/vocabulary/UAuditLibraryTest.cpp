/*
 * Tests the audit command module: that it registers ten command classes in a fixed order, that its
 * startup hook adds exactly one registration function, and that every command survives a save and
 * load with the expected parameter layout. It also pins how nested blocks and enum values are
 * written, and how the search data record list loads from empty, missing, short or damaged input.
 * The fixture's SetUp runs before each test. The round-trip test also writes one seed per command,
 * numbered from AuditSeedOffset.
 */
#include "UAuditLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"
#include "URecordSerialization.h"

namespace roamlens {
namespace {

using namespace testkit;

// Server information, system objects, audio and relay come first in the fuzz target's class list.
constexpr size_t AuditSeedOffset = 45;

// Builds one audit entry with every field set, so a round trip or a layout check covers each
// field. Only the user differs between calls, which lets the list tests tell entries apart.
TAuditData Entry(const std::string& User) {
  TAuditData entry;
  entry.DateTime = TDateTime(46011.75);
  entry.User = User;
  entry.IP = "192.0.2.7";
  entry.Event = TAuditEvent::aeModified;
  entry.ObjectType = TAuditObjectType::aoCamera;
  entry.ObjectName = "Gate";
  entry.Complement = "Name: Gate 1 -> Gate";
  entry.EventType = TAuditEventType::etWarning;
  entry.Category = TAuditCategory::acUserAction;
  return entry;
}

class AuditLibrary : public ::testing::Test {
protected:
  // Each test first ensures the audit commands are registered, keyed on the last class in the
  // module's list. Tests below release the startup factory, so registration cannot be assumed to
  // carry over from one test to the next.
  void SetUp() override { EnsureRegistered(RegisterAuditCommands, TCommCommandAuditSearchError::ClassName); }
};

TEST_F(AuditLibrary, RegistersItsTenClassesInTableOrder) {
  // The expected class names are given in the order the module registers them, so reordering the
  // table fails this check.
  ExpectModuleRegistration<TAuditCommands>(
      RegisterAuditCommands,
      {"TCommCommandAuditInsert", "TCommCommandAuditStartSearch", "TCommCommandAuditQueryStartSearch",
       "TCommCommandAuditQueryGetAvailableFilters", "TCommCommandAuditQueryAvailableFilters",
       "TCommCommandAuditSearchComplete", "TCommCommandAuditSearchData", "TCommCommandAuditSearchStop",
       "TCommCommandAuditSearchFetchNext", "TCommCommandAuditSearchError"});
  // The factory is released first, so the size check below counts only what the startup hook adds:
  // exactly one entry, the module's registration function.
  TCommandMapListLazyFactory::ReleaseObj();
  RegisterAuditLibraryStartup();
  ASSERT_EQ(TCommandMapListLazyFactory::Singleton().size(), 1u);
  EXPECT_EQ(TCommandMapListLazyFactory::Singleton()[0], &RegisterAuditCommands);
  // Released again so that later tests do not inherit this registration.
  TCommandMapListLazyFactory::ReleaseObj();
}

TEST_F(AuditLibrary, EveryCommandRoundTripsThroughTheRegistry) {
  // Each case pairs a factory for one command with the layout its saved parameters must have,
  // written as space-separated name:type pairs. An empty layout means the command saves no
  // parameters.
  struct Case {
    std::function<std::unique_ptr<TCommCommand>()> make;
    const char* layout;
  };
  const std::vector<Case> cases = {
      {[] {
         auto c = std::make_unique<TCommCommandAuditInsert>();
         c->Event = TAuditEvent::aeEnded;
         c->ObjectType = TAuditObjectType::aoOperationalMapCustomObject;
         c->ObjectName = "Map 1";
         c->Details = "closed";
         c->Category = TAuditEventType::etInfo;
         return c;
       },
       "Event:String ObjectType:String ObjectName:String Details:String Category:String"},
      {[] {
         auto c = std::make_unique<TCommCommandAuditStartSearch>();
         // The aggregate order is initial time, final time, category, keyword and exact flag,
         // which matches the SearchData layout checked further down.
         c->SearchData = {TDateTime(46000), TDateTime(46001.5), TAuditCategory::acServerConnection, "gate", true};
         return c;
       },
       "SearchData:Bytes"},
      {[] {
         auto c = std::make_unique<TCommCommandAuditQueryStartSearch>();
         // Six distinct one-byte blocks fill the six filter fields in declaration order, so a
         // swapped field would show up in the round trip.
         c->Filter = {TBytes{1}, TBytes{2}, TBytes{3}, TBytes{4}, TBytes{5}, TBytes{6}};
         return c;
       },
       "Filter:Bytes"},
      {[] { return std::make_unique<TCommCommandAuditQueryGetAvailableFilters>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandAuditQueryAvailableFilters>();
         c->Data = {TBytes{7, 8}, TBytes{9}};
         return c;
       },
       "Data:Bytes"},
      {[] { return std::make_unique<TCommCommandAuditSearchComplete>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandAuditSearchData>();
         c->ServerID = "server-1";
         c->RecordList.Add(Entry("alice"));
         c->RecordList.Add(Entry("bob"));
         return c;
       },
       "ServerID:String List:Bytes"},
      {[] { return std::make_unique<TCommCommandAuditSearchStop>(); }, ""},
      {[] { return std::make_unique<TCommCommandAuditSearchFetchNext>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandAuditSearchError>();
         c->ServerID = "server-2";
         return c;
       },
       "ServerID:String"},
  };
  // Guards against a dropped case: there must be one case per registered class. The cases are
  // listed in the same order as the registration list above.
  ASSERT_EQ(cases.size(), 10u);
  ForEachListedRow<TAuditCommands>(cases, [](const Case& c) { ExpectRoundTrip(*c.make(), c.layout); });
  // A fresh command is built for each seed rather than reusing the one that was round-tripped.
  for (const Case& c : cases) WriteVocabularySeed(RegisterAuditCommands, AuditSeedOffset, *c.make());
  EnsureRegistered(RegisterAuditCommands, TCommCommandAuditSearchError::ClassName);

  // Nested blocks and the names that travel.
  TCommCommandAuditInsert insert;
  insert.Category = TAuditEventType::etInfo;
  TCommParams insertParams;
  ASSERT_TRUE(insert.SaveParams(insertParams));
  // The enum value travels as its name, not as its ordinal.
  EXPECT_EQ(insertParams.ReadStringParam("Category"), "etInfo");

  TCommParams entry;
  // One entry serialized on its own shows the record's field order and types; DateTime is the only
  // Double field.
  ASSERT_TRUE(entry.Deserialize(TRecordSerialization::SerializeRecord(Entry("alice"))));
  EXPECT_EQ(Layout(entry),
            "DateTime:Double User:String IP:String Event:String ObjectType:String ObjectName:String "
            "Complement:String EventType:String Category:String");
  // Every enum field of the entry is written by name.
  EXPECT_EQ(entry.ReadStringParam("Event"), "aeModified");
  EXPECT_EQ(entry.ReadStringParam("ObjectType"), "aoCamera");
  EXPECT_EQ(entry.ReadStringParam("EventType"), "etWarning");
  EXPECT_EQ(entry.ReadStringParam("Category"), "acUserAction");

  TCommCommandAuditStartSearch search;
  TCommParams searchParams;
  // Even a default-constructed search saves its nested block with all five fields.
  ASSERT_TRUE(search.SaveParams(searchParams));
  EXPECT_EQ(Layout(searchParams.ReadBytesParam("SearchData")),
            "InitialDateTime:Double FinalDateTime:Double Category:String Keyword:String Exact:String");
  TCommCommandAuditQueryStartSearch query;
  TCommParams queryParams;
  ASSERT_TRUE(query.SaveParams(queryParams));
  EXPECT_EQ(Layout(queryParams.ReadBytesParam("Filter")),
            "DateTime:Bytes EventType:Bytes Category:Bytes Event:Bytes ObjectType:Bytes Keyword:Bytes");

  // The object type enum has 57 members. The name helper returns the enum's own spellings as they
  // stand.
  EXPECT_EQ(EnumCount<TAuditObjectType>(), 57u);
  EXPECT_EQ(EnumToName(TAuditObjectType::aoWebServerCofiguration), "aoWebServerCofiguration");
  EXPECT_EQ(EnumToName(TAuditObjectType::aoAchiving), "aoAchiving");
  // Pins this member's ordinal at 16.
  EXPECT_EQ(static_cast<int>(TAuditObjectType::aoAchiving), 16);
}

TEST_F(AuditLibrary, SearchDataLists) {
  // Empty: "CO" 0, compressed, loads back true.
  TCommCommandAuditSearchData empty;
  TCommParams emptyParams;
  ASSERT_TRUE(empty.SaveParams(emptyParams));
  // An empty list still writes its count CO, with value 0. The List parameter is compressed, so it
  // must be inflated before its layout can be read.
  EXPECT_EQ(Layout(DecompressBytes(emptyParams.ReadBytesParam("List"))), "CO:Integer");
  TCommCommandAuditSearchData back;
  // A stale entry is added first to show that loading replaces the list instead of appending to
  // it.
  back.RecordList.Add(Entry("stale"));
  ASSERT_TRUE(back.LoadParams(emptyParams));
  EXPECT_EQ(back.RecordList.Count(), 0);

  // No "List" at all: an empty list and true.
  TCommParams noList;
  // Only a ServerID is present. The missing List gives an empty list and a successful load.
  TBlockBuilder().String("ServerID", "s").Into(noList);
  TCommCommandAuditSearchData withoutList;
  ASSERT_TRUE(withoutList.LoadParams(noList));
  EXPECT_EQ(withoutList.ServerID, "s");
  EXPECT_EQ(withoutList.RecordList.Count(), 0);

  // "CO" 2 with one entry: that entry, and false.
  TCommParams shortList;
  // The count claims two records but only REC0 is present. The load keeps the one record it read
  // and reports failure.
  TBlockBuilder()
      .String("ServerID", "s")
      .Bytes("List", CompressBytes(TBlockBuilder()
                                       .Integer("CO", 2)
                                       .Bytes("REC0", TRecordSerialization::SerializeRecord(Entry("alice")))
                                       .Block()))
      .Into(shortList);
  TCommCommandAuditSearchData partial;
  EXPECT_FALSE(partial.LoadParams(shortList));
  ASSERT_EQ(partial.RecordList.Count(), 1);
  EXPECT_EQ(partial.RecordList.GetItem(0).User, "alice");

  // An entry without its time fails the list.
  TCommParams noTime;
  // The single record is copied without its DateTime field. That alone is enough to fail the whole
  // list.
  TBlockBuilder()
      .Bytes("List", CompressBytes(TBlockBuilder()
                                       .Integer("CO", 1)
                                       .Bytes("REC0", TBlockBuilder()
                                                          .From(TRecordSerialization::SerializeRecord(Entry("a")),
                                                                {"DateTime"})
                                                          .Block())
                                       .Block()))
      .Into(noTime);
  EXPECT_FALSE(TCommCommandAuditSearchData().LoadParams(noTime));
}

}  // namespace
}  // namespace roamlens
