/*
 * Tests the client object status module: registration and startup, round trips of both commands,
 * and the compressed item list. It also covers the key each status item forms from its kind's
 * ordinal and its name, how that key sorts and compares, and how loading handles missing,
 * undecodable, short or mistyped lists. The helpers build status items and collect their keys in
 * list order, and most assertions compare against those key vectors.
 */
#include "UClientObjectStatusLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UCommandTestKit.h"
#include "UFuncoes.h"

namespace roamlens {
namespace {

using namespace testkit;

// Server information, system objects, audio, relay, audit, bookmarks, users and playback come first
// in the fuzz target's class list.
constexpr size_t ClientObjectStatusSeedOffset = 109;

TClientObjectStatus Status(TSystemObjectType Type, const std::string& Name, int32_t Value) {
  return {Type, Name, Value};
}

// Collects each item's ID in list order; the expected vectors below are compared against this.
std::vector<std::string> IDs(const TClientObjectStatusList& List) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < List.Count(); ++i) ids.push_back(List[i].ID());
  return ids;
}

class ClientObjectStatusLibrary : public ::testing::Test {
protected:
  // Ensures registration before each test, keyed on the module's last class.
  void SetUp() override {
    EnsureRegistered(RegisterClientObjectStatusCommands, TCommCommandClientObjectStatusData::ClassName);
  }
};

TEST_F(ClientObjectStatusLibrary, RegistrationAndRoundTrips) {
  ExpectModuleRegistration(RegisterClientObjectStatusCommands,
                           {"TCommCommandSetClientObjectStatusMonitor", "TCommCommandClientObjectStatusData"});
  // Checks that the startup hook adds this module's registration function.
  ExpectStartupAddsRegistration(RegisterClientObjectStatusLibraryStartup, RegisterClientObjectStatusCommands);

  // Each case gives a command factory and the layout its saved parameters must have.
  const std::vector<TRoundTripCase> cases = {
      {[] { return std::make_unique<TCommCommandSetClientObjectStatusMonitor>(); }, ""},
      {[] {
         auto c = std::make_unique<TCommCommandClientObjectStatusData>();
         c->List.Add(Status(TSystemObjectType::soIODevice, "Door", 3));
         // A negative status value is included so the frame round trip below can show that it
         // survives.
         c->List.Add(Status(TSystemObjectType::soCamera, "Gate", -1));
         return c;
       },
       "List:Bytes"},
  };
  ExpectModuleRoundTrips<TClientObjectStatusCommands>(RegisterClientObjectStatusCommands, ClientObjectStatusSeedOffset, cases);

  // The list travels compressed; each item names its kind.
  const std::unique_ptr<TCommCommand> data = cases[1].make();
  TCommParams params;
  ASSERT_TRUE(data->SaveParams(params));
  // The list is compressed, so it is inflated first. It holds the count CO and one REC block per
  // item, numbered from 0.
  const TBytes list = DecompressBytes(params.ReadBytesParam("List"));
  EXPECT_EQ(Layout(list), "CO:Integer REC0:Bytes REC1:Bytes");
  TCommParams listParams;
  ASSERT_TRUE(listParams.Deserialize(list));
  const TBytes item = listParams.ReadBytesParam("REC1");
  EXPECT_EQ(Layout(item), "ObjectType:String ObjectName:String ObjectStatus:Integer");
  TCommParams itemParams;
  ASSERT_TRUE(itemParams.Deserialize(item));
  // The item's kind is saved by name, not by ordinal.
  EXPECT_EQ(itemParams.ReadStringParam("ObjectType"), "soCamera");

  // After a full frame round trip, each ID joins the kind's ordinal and the name with an
  // underscore, and the item order is kept.
  const std::unique_ptr<TCommCommand> received = ThroughFrame(*data);
  const TClientObjectStatusList& back = As<TCommCommandClientObjectStatusData>(received).List;
  EXPECT_EQ(IDs(back), (std::vector<std::string>{"3_Door", "1_Gate"}));
  EXPECT_EQ(back[1].ObjectStatus, -1);
}

TEST_F(ClientObjectStatusLibrary, TheKeyIsTheOrdinalAsTextAndTheNameIgnoringCase) {
  // The camera kind gives ordinal 1 and the camera group kind gives 22, as the expected IDs show.
  EXPECT_EQ(Status(TSystemObjectType::soCamera, "Gate", 0).ID(), "1_Gate");
  EXPECT_EQ(Status(TSystemObjectType::soCameraGroup, "Yard", 0).ID(), "22_Yard");

  // Created unsorted: items stay in the order they came.
  TClientObjectStatusList list;
  // A new list is unsorted, so each Add appends and the items keep their insertion order.
  EXPECT_FALSE(list.Sorted());
  list.Add(Status(TSystemObjectType::soCamera, "Gate", 0));
  list.Add(Status(TSystemObjectType::soUser, "alice", 0));
  list.Add(Status(TSystemObjectType::soCameraGroup, "Dock", 0));
  EXPECT_EQ(IDs(list), (std::vector<std::string>{"1_Gate", "6_alice", "22_Dock"}));

  // Sorted, the ordinal compares as text: 22_Dock comes before 6_alice.
  list.Sort();
  // Sorting compares IDs as text, so 22_Dock comes before 6_alice because the character 2 precedes
  // 6.
  EXPECT_EQ(IDs(list), (std::vector<std::string>{"1_Gate", "22_Dock", "6_alice"}));
  const TClientObjectStatus dock10 = Status(TSystemObjectType::soGlobalEvent, "Dock", 0);
  const TClientObjectStatus gate2 = Status(TSystemObjectType::soAudioOutputDeviceGroup, "Gate", 0);
  // Compare follows the same text order for these two kinds. If the check fails, the message
  // prints both IDs.
  EXPECT_LT(list.Compare(dock10, gate2), 0) << dock10.ID() << " before " << gate2.ID();

  // Names that differ only in letter case are the same key; the kind still tells objects apart.
  EXPECT_EQ(
      list.Compare(Status(TSystemObjectType::soCamera, "gate", 1), Status(TSystemObjectType::soCamera, "GATE", 2)), 0);
  EXPECT_EQ(list.Compare(Status(TSystemObjectType::soCamera, "Ärger", 1),
                         Status(TSystemObjectType::soCamera, "äRGER", 2)),
            0);
  // The same name under different kinds gives different keys.
  EXPECT_NE(list.Compare(Status(TSystemObjectType::soCamera, "Gate", 1), Status(TSystemObjectType::soMap, "Gate", 1)),
            0);
}

TEST_F(ClientObjectStatusLibrary, LoadPaths) {
  // Deserializes the block into parameters, which the test expects to succeed, and returns the
  // command's load result.
  const auto load = [](const TBytes& Block, TCommCommandClientObjectStatusData& Command) {
    TCommParams params;
    EXPECT_TRUE(params.Deserialize(Block));
    return Command.LoadParams(params);
  };
  // A complete status item for an IO device, reused as the good record in the cases below.
  const TBytes door = TBlockBuilder().String("ObjectType", "soIODevice").String("ObjectName", "Door").Integer(
      "ObjectStatus", 4).Block();

  // Without "List", or with bytes that do not inflate, the list is emptied and the load succeeds.
  for (const TBytes& block : {TBlockBuilder().Block(), TBlockBuilder().Bytes("List", TBytes{1, 2, 3}).Block()}) {
    TCommCommandClientObjectStatusData command;
    command.List.Add(Status(TSystemObjectType::soCamera, "Gate", 1));
    EXPECT_TRUE(load(block, command));
    EXPECT_EQ(command.List.Count(), 0);
  }

  struct Case {
    const char* name;
    TBytes list;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      // Nothing is sized from the count: the first missing item ends the load.
      {"impossible count", TBlockBuilder().Integer("CO", 2147483647).Block(), {}},
      {"short of its count", TBlockBuilder().Integer("CO", 2).Bytes("REC0", door).Block(), {"3_Door"}},
      {"item without its status",
       TBlockBuilder()
           .Integer("CO", 2)
           .Bytes("REC0", door)
           .Bytes("REC1", TBlockBuilder().From(door, {"ObjectStatus"}).Block())
           .Block(),
       {"3_Door"}},
      {"item as text", TBlockBuilder().Integer("CO", 1).String("REC0", "Door").Block(), {}},
  };
  // Each list is compressed before loading. Every case fails and keeps only the items read before
  // the failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommCommandClientObjectStatusData command;
    EXPECT_FALSE(load(TBlockBuilder().Bytes("List", CompressBytes(c.list)).Block(), command));
    EXPECT_EQ(IDs(command.List), c.kept);
  }

  // A kind this server does not name (a newer one, or an ordinal) is no failure: the item keeps
  // the unknown kind.
  TCommCommandClientObjectStatusData newer;
  // REC0 names a kind that is not in the enum, and REC1 gives its kind as an integer. Both load,
  // and their IDs carry ordinal 0.
  EXPECT_TRUE(load(TBlockBuilder()
                       .Bytes("List", CompressBytes(TBlockBuilder()
                                                        .Integer("CO", 2)
                                                        .Bytes("REC0", TBlockBuilder()
                                                                           .From(door, {"ObjectType"})
                                                                           .String("ObjectType", "soDrone")
                                                                           .Block())
                                                        .Bytes("REC1", TBlockBuilder()
                                                                           .From(door, {"ObjectType"})
                                                                           .Integer("ObjectType", 3)
                                                                           .Block())
                                                        .Block()))
                       .Block(),
                   newer));
  EXPECT_EQ(IDs(newer.List), (std::vector<std::string>{"0_Door", "0_Door"}));
}

}  // namespace
}  // namespace roamlens
