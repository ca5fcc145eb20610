/*
 * Checks the analytics configuration command module. Its classes must register in a fixed order,
 * and each must write a parameter block of a fixed layout that survives the command frame.
 * CommandTable pairs each class name with that layout by position. ForEachCommandClass walks the
 * module's class list with a matching index. Filled builds a command with its field table and
 * owned objects filled, through TFieldFiller and FillOwn. Further tests pin value encodings, which
 * lists are compressed, and how incomplete or damaged blocks from a peer load, writing frames as
 * fuzz seeds along the way.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "UAnalyticsLibrary.h"
#include "UAnalyticsRecordFiller.h"
#include "UAnalyticsSamples.h"
#include "UAnalyticsTestSeeds.h"
#include "UCommandTestKit.h"
#include "UFuncoes.h"

namespace roamlens {
namespace {

using namespace testkit;

// The command set in its registration order, each class with the layout of the block it writes
// when filled.
struct TNamedLayout {
  // The class name as it is registered and as ClassName reports it.
  std::string_view name;
  // Sections written as Name:Kind, in writing order and separated by spaces; the string is empty
  // for a command with no parameters.
  std::string_view layout;
};

constexpr TNamedLayout CommandTable[] = {
    {"TCommCommandGetAnalyticsConfigurationList", "AllRecords:String"},
    {"TCommCommandAnalyticsConfigurationList", "List:Bytes"},
    {"TCommCommandGetAnalyticsConfigurationDataList", "AllRecords:String"},
    {"TCommCommandAnalyticsConfigurationDataList", "List:Bytes"},
    {"TCommCommandGetAnalyticsConfiguration", "Name:String Admin:String"},
    {"TCommCommandAnalyticsConfiguration", "Data:Bytes RegistrationError:Integer"},
    {"TCommCommandSetAnalyticsConfiguration", "Data:Bytes"},
    {"TCommCommandDelAnalyticsConfigurations", "Configurations:String"},
    {"TCommCommandAnalyticsConfigurationOK", "RegistrationError:String"},
    {"TCommCommandSetAnalyticsConfigurationActive", "Active:String Configurations:String"},
    {"TCommCommandSetAnalyticsConfigurationOperationScheduling", "Configurations:String Schedule:Bytes"},
    {"TCommCommandSetAnalyticsConfigurationsOptions", "AnalyticsConfigurations:String Data:Bytes"},
    {"TCommCommandSetAnalyticsConfigurationsEvents", "AnalyticsConfigurations:String Data:Bytes"},
    {"TCommCommandSetAnalyticsConfigurationObjectsRights",
     "AnalyticsConfigurations:String RegistrationAction:String ObjectType:String Selected:String"},
    {"TCommCommandGetAnalyticsConfigurationStatus", "GroupFilter:String Filter:String"},
    {"TCommCommandAnalyticsConfigurationStatus", "StatusList:Bytes"},
    {"TCommCommandGetAnalyticsConfigurationCameraList", ""},
    {"TCommCommandAnalyticsConfigurationCameraList", "Cameras:Bytes"},
    {"TCommCommandGetAnalyticsConfigurationCameraConnectionData", "CameraName:String MediaProfile:String"},
    {"TCommCommandAnalyticsConfigurationCameraConnectionData", "Data:Bytes"},
    {"TCommCommandSetAnalyticsConfigurationRealTimeMonitor", "Name:String"},
    {"TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse", "ResponseCode:String"},
    {"TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList", "ObjectsList:Bytes"},
    {"TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList", "CounterList:Bytes"},
    {"TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList", "ZoneList:Bytes"},
    {"TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent", "EventType:Integer Event:Bytes"},
    {"TCommCommandAnalyticsConfigurationSetCounter", "Name:String ID:Integer Value:Integer"},
    {"TCommCommandGetAnalyticsNetworkNames", ""},
    {"TCommCommandAnalyticsNetworkNames", "Networks:Bytes"},
    {"TCommCommandGetAnalyticsConfigurationOptions", ""},
    {"TCommCommandSetAnalyticsConfigurationOptions", "Data:Bytes"},
    {"TCommCommandAnalyticsConfigurationOptions", "Data:Bytes"},
    {"TCommCommandAnalyticsConfigurationOptionsOK", ""},
};

constexpr size_t CommandCount = TAnalyticsLibraryCommands::Count;
// Adding or removing a command in the module without changing this table stops the build.
static_assert(std::size(CommandTable) == CommandCount);

// Calls Visit.template operator()<C>(index) for every class of the module's list, in order.
template <class Visitor>
void ForEachCommandClass(Visitor&& Visit) {
  size_t index = 0;
  // The index counts visits, so it matches CommandTable rows only while ForEach walks the classes
  // in registration order. The round-trip test asserts this through ClassName.
  TAnalyticsLibraryCommands::ForEach([&]<class C>() { Visit.template operator()<C>(index++); });
}

// The members a class writes in its own layout, filled; its field table is filled by the filler.
template <class C>
void FillOwn(C& Command, TFieldFiller& Filler) {
  // The configuration record of the replies with their own layout.
  if constexpr (requires {
                  requires serialization_detail::FieldRecord<decltype(Command.Data)>;
                  Command.Data.Serialize();
                }) {
    // Replies whose Data member is a field record with Serialize are filled as a whole record by
    // the filler.
    Filler.Fill(Command.Data);
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationDataList>) {
    // These lists are owned through pointers and are filled in place under the name of the section
    // they travel in.
    Filler("List", *Command.List);
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationStatus>) {
    Filler("StatusList", *Command.StatusList);
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationCameraList>) {
    Filler("Cameras", *Command.Cameras);
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationCameraConnectionData>) {
    // The camera connection data is set by hand. A timeout above INT32_MAX checks that the
    // unsigned value comes through intact.
    Command.Data.Name = "Gate";
    Command.Data.Address = "192.0.2.10";
    Command.Data.Port = 554;
    Command.Data.Timeout = 0xFFFFFFF0u;
    Command.Data.AnalyticsCameraID = "cam-3";
    Command.Data.AnalyticsProcessType = 2;
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList>) {
    // The object list carries its own frame size as well as two sample objects.
    Command.ObjectsList->Width = 640;
    Command.ObjectsList->Height = 480;
    Command.ObjectsList->Add(SampleAnalyticsObject("a"));
    Command.ObjectsList->Add(SampleAnalyticsObject("b"));
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList>) {
    auto counter = std::make_unique<TAnalyticsCounter>();
    counter->ID = 4;
    counter->Name = "in";
    counter->Value = 12;
    counter->Rect = Rect(1, 2, 3, 4);
    // The list takes ownership of the moved counter.
    Command.CounterList->Add(std::move(counter));
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList>) {
    auto zone = std::make_unique<TAnalyticsZone>();
    zone->ID = 2;
    zone->ZoneStyle = TAnalyticsZoneStyle::azsTripwire;
    zone->Area = {{0, 0}, {10, 0}};
    Command.ZoneList->Add(std::move(zone));
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent>) {
    Command.Event = SampleAnalyticsEvent();
  } else if constexpr (std::is_same_v<C, TCommCommandAnalyticsNetworkNames>) {
    Command.Networks->Add("lan");
    Command.Networks->Add("wan");
  }
}

// A command of class C with every field and owned object away from its defaults.
template <class C>
std::unique_ptr<C> Filled() {
  // VisitFields fills the members in the class's field table. FillOwn then fills the members and
  // owned objects the table does not cover.
  auto command = std::make_unique<C>();
  TFieldFiller filler;
  C::VisitFields(*command, filler);
  FillOwn(*command, filler);
  return command;
}

class AnalyticsConfigurationCommands : public ::testing::Test {
protected:
  // Each test needs the module's classes in the command mapping. EnsureRegistered is given the
  // registering procedure and the first class name of the table.
  void SetUp() override { EnsureRegistered(RegisterAnalyticsLibraryCommands, CommandTable[0].name); }
};

TEST_F(AnalyticsConfigurationCommands, RegistersItsThirtyThreeClassesOnceInTableOrder) {
  std::vector<std::string_view> names;
  for (const TNamedLayout& row : CommandTable) names.push_back(row.name);
  ASSERT_EQ(names.size(), 33u);
  ExpectModuleRegistration(RegisterAnalyticsLibraryCommands, names);
  ExpectStartupAddsRegistration(RegisterAnalyticsLibraryStartup, RegisterAnalyticsLibraryCommands);

  // The order: with class k already in a fresh registry, the procedure registers the k classes
  // before it and raises on it.
  std::vector<TCommCommandClass> classes;
  // Class handles are taken from the current mapping before it is released, since the loop needs
  // them to seed fresh registries.
  for (std::string_view name : names) classes.push_back(CommandMapping().LocateCommandClass(name));
  for (size_t k = 0; k < classes.size(); ++k) {
    SCOPED_TRACE(names[k]);
    // With a fresh mapping holding only class k, the procedure registers classes 0 to k-1 and then
    // throws on k, leaving k+1 entries. For k = 0 nothing is added before the throw. For k = 2 the
    // count reaches 3. This pins the order and shows that a duplicate stops registration.
    TCommCommandMappingLazyFactory::ReleaseObj();
    RegisterCommandClass(classes[k]);
    try {
      RegisterAnalyticsLibraryCommands();
      ADD_FAILURE() << "no duplicate raised";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Command " + std::string(names[k]) + " already registered");
    }
    EXPECT_EQ(CommandMapping().Count(), k + 1);
  }
  // The mapping is dropped again so that the next test's SetUp registers the whole module.
  TCommCommandMappingLazyFactory::ReleaseObj();
}

TEST_F(AnalyticsConfigurationCommands, EveryCommandRoundTripsThroughTheFrameCodec) {
  ForEachCommandClass([]<class C>(size_t Index) {
    const TNamedLayout& row = CommandTable[Index];
    // Asserts that the class visited at this index is the one the table row names.
    ASSERT_EQ(C::ClassName, row.name);
    const std::unique_ptr<C> command = Filled<C>();
    // Checks the block against the row's layout and that the command comes back whole through the
    // frame codec.
    ExpectRoundTrip(*command, row.layout);
    const std::string name(command->CommandName());
    WriteAnalyticsSeed(TAnalyticsSeedReader::ConfigurationCommandFrame, "configuration-frame-" + name,
                       EncodeCommandFrame(name, &command->GetParams()));
  });
}

TEST_F(AnalyticsConfigurationCommands, ValuesSurviveTheFrame) {
  // A reply with its own layout sends the registration result as an Integer, the plain reply as
  // the member's name.
  auto config = Filled<TCommCommandAnalyticsConfiguration>();
  config->RegistrationError = reNoRights;
  TCommParams configParams;
  ASSERT_TRUE(config->SaveParams(configParams));
  // The configuration reply writes its registration result as an Integer holding the enumerator's
  // ordinal.
  EXPECT_EQ(configParams.ReadIntegerParam("RegistrationError"), static_cast<int32_t>(reNoRights));
  const auto configIn = ThroughFrame(*config);
  EXPECT_EQ(As<TCommCommandAnalyticsConfiguration>(configIn).RegistrationError, reNoRights);
  EXPECT_EQ(As<TCommCommandAnalyticsConfiguration>(configIn).Data.EdgeServerData.Password.Text(),
            config->Data.EdgeServerData.Password.Text());
  TCommCommandAnalyticsConfigurationOK ok;
  // The plain OK reply writes the same member as a String holding the enumerator's name; left
  // unset, that name is reNone.
  EXPECT_EQ(Layout(SavedBlock(ok)), "RegistrationError:String");
  TCommParams okParams;
  ok.SaveParams(okParams);
  EXPECT_EQ(okParams.ReadStringParam("RegistrationError"), "reNone");

  // Enumerations by name; the counter's value as an Integer holding its 32 bits.
  TCommCommandSetAnalyticsConfigurationObjectsRights rights;
  // The enumerations of this command travel as their names, not their ordinals.
  rights.RegistrationAction = TTipoAcaoUsers::tdNegar;
  rights.ObjectType = TSystemObjectType::soAnalyticsConfiguration;
  TCommParams rightsParams;
  rights.SaveParams(rightsParams);
  EXPECT_EQ(rightsParams.ReadStringParam("RegistrationAction"), "tdNegar");
  EXPECT_EQ(rightsParams.ReadStringParam("ObjectType"), "soAnalyticsConfiguration");
  TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse response;
  response.ResponseCode = TAnalyticsConfigurationRealTimeMonitorResponseCode::amrNoRights;
  TCommParams responseParams;
  response.SaveParams(responseParams);
  EXPECT_EQ(responseParams.ReadStringParam("ResponseCode"), "amrNoRights");
  TCommCommandAnalyticsConfigurationSetCounter counter;
  // 0xFFFFFFF0 is 4294967280, which does not fit int32. It is written as the Integer -16, with the
  // same 32 bits, and read back as the unsigned value.
  counter.Value = 0xFFFFFFF0u;
  TCommParams counterParams;
  counter.SaveParams(counterParams);
  EXPECT_EQ(counterParams.ReadIntegerParam("Value"), -16);
  EXPECT_EQ(As<TCommCommandAnalyticsConfigurationSetCounter>(ThroughFrame(counter)).Value, 0xFFFFFFF0u);

  // The three compressed lists are zlib streams of the list blocks; the monitor lists are not.
  const auto dataList = Filled<TCommCommandAnalyticsConfigurationDataList>();
  const auto statusList = Filled<TCommCommandAnalyticsConfigurationStatus>();
  const auto cameraList = Filled<TCommCommandAnalyticsConfigurationCameraList>();
  const auto objects = Filled<TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList>();
  struct Case {
    const TCommCommand* command;
    const char* param;
    TBytes list;
    bool compressed;
  };
  // Three lists are expected as zlib streams of their blocks; the object list is expected raw.
  const Case lists[] = {
      {dataList.get(), "List", dataList->List->Serialize(), true},
      {statusList.get(), "StatusList", statusList->StatusList->Serialize(), true},
      {cameraList.get(), "Cameras", cameraList->Cameras->Serialize(), true},
      {objects.get(), "ObjectsList", objects->ObjectsList->Serialize(), false},
  };
  for (const Case& c : lists) {
    SCOPED_TRACE(c.param);
    TCommParams params;
    ASSERT_TRUE(c.command->SaveParams(params));
    const TBytes sent = params.ReadBytesParam(c.param);
    EXPECT_EQ(c.compressed ? DecompressBytes(sent) : sent, c.list);
    // The compressed bytes must differ from the list block, while the raw ones must match it
    // exactly.
    EXPECT_EQ(sent == c.list, !c.compressed);
  }

  // The event comes back as its own class.
  const auto event = Filled<TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent>();
  // After the frame, the event must be rebuilt as the class of its type, together with its object.
  const auto eventIn = ThroughFrame(*event);
  const auto& received = As<TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent>(eventIn);
  ASSERT_NE(received.Event, nullptr);
  EXPECT_EQ(received.Event->EventType(), TAnalyticsEventType::aeLoitering);
  EXPECT_EQ(received.Event->ClassName(), "TAnalyticsEventLoitering");
  ASSERT_NE(received.Event->Object, nullptr);
  EXPECT_EQ(received.Event->Object->ID, "p-1");
}

// What a peer may send that is incomplete or damaged.
TEST_F(AnalyticsConfigurationCommands, EdgeCases) {
  const auto filledList = Filled<TCommCommandAnalyticsConfigurationDataList>();
  const TBytes listBlock = filledList->List->Serialize();
  struct ListCase {
    const char* name;
    TBytes block;
    bool result;
    int32_t count;
  };
  // A List section that is missing, empty, not a zlib stream, not a block, or text all load an
  // empty list and succeed. Only a block announcing three items but holding two fails, keeping the
  // two items read.
  const std::vector<ListCase> listCases = {
      {"no List loads empty", TCommParams().Serialize(), true, 0},
      {"List that is no zlib stream loads empty", TBlockBuilder().Bytes("List", {1, 2, 3, 4}).Block(), true, 0},
      {"List of no bytes loads empty", TBlockBuilder().Bytes("List", {}).Block(), true, 0},
      {"List that inflates to no block loads empty", TBlockBuilder().Bytes("List", CompressBytes({0xFF, 0x00})).Block(),
       true, 0},
      {"List announcing three items holding two",
       TBlockBuilder()
           .Bytes("List", CompressBytes(TBlockBuilder().From(listBlock, {"CO"}).Integer("CO", 3).Block()))
           .Block(),
       false, 2},
      {"List as text reads as absent", TBlockBuilder().String("List", "x").Block(), true, 0},
  };
  for (const ListCase& c : listCases) {
    SCOPED_TRACE(c.name);
    TCommCommandAnalyticsConfigurationDataList command;
    // The command starts with one item, so a count of 0 shows that loading cleared the list.
    command.List->Add(TAnalyticsConfigurationData());
    TCommParams params;
    params.Deserialize(c.block);
    EXPECT_EQ(command.LoadParams(params), c.result);
    EXPECT_EQ(command.List->Count(), c.count);
    WriteAnalyticsSeed(TAnalyticsSeedReader::ConfigurationCommandFrame,
                       std::string("configuration-frame-") + c.name,
                       EncodeCommandFrame(command.CommandName(), &params));
  }

  // Without a readable registration result the configuration reply fails and keeps its record.
  const auto config = Filled<TCommCommandAnalyticsConfiguration>();
  const TBytes sent = SavedBlock(*config);
  // Each block keeps every section but RegistrationError. That section is absent, an Integer of
  // 200, or the String form that the OK reply uses.
  for (const TBytes& block :
       {TBlockBuilder().From(sent, {"RegistrationError"}).Block(),
        TBlockBuilder().From(sent, {"RegistrationError"}).Integer("RegistrationError", 200).Block(),
        TBlockBuilder().From(sent, {"RegistrationError"}).String("RegistrationError", "reNone").Block()}) {
    SCOPED_TRACE(Layout(block));
    TCommCommandAnalyticsConfiguration reply;
    reply.Data.Name = "kept";
    TCommParams params;
    params.Deserialize(block);
    EXPECT_FALSE(reply.LoadParams(params));
    // The record keeps the name set before loading, so a failed load does not replace it, and the
    // result stays reNone.
    EXPECT_EQ(reply.Data.Name, "kept");
    EXPECT_EQ(reply.RegistrationError, reNone);
  }

  // An event type without an event class fails ("Invalid event type") and leaves no event; one
  // that wraps to a class in eight bits is no type either.
  const auto event = Filled<TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent>();
  const TBytes eventBlock = SavedBlock(*event);
  // Types 0, 63 and -1 have no event class. 263 and 1 << 30 would leave 7 and 0 in their low byte,
  // and they are refused as well.
  for (int32_t type : {0, 63, -1, 256 + 7, 1 << 30}) {
    SCOPED_TRACE(type);
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent held;
    // An event is held first, so the null check afterwards shows that a failed load drops it.
    held.Event = SampleAnalyticsEvent();
    TCommParams params;
    TBlockBuilder().From(eventBlock, {"EventType"}).Integer("EventType", type).Into(params);
    EXPECT_FALSE(held.LoadParams(params));
    EXPECT_EQ(held.Event, nullptr);
    WriteAnalyticsSeed(TAnalyticsSeedReader::ConfigurationCommandFrame,
                       "configuration-frame-event-type-" + std::to_string(type),
                       EncodeCommandFrame(held.CommandName(), &params));
  }
  EXPECT_STREQ(EInvalidEventType(SInvalidEventType).what(), "Invalid event type");
  // "EventType" is required; an absent "Event" reads as an empty block.
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent loaded;
  TCommParams noType;
  TBlockBuilder().From(eventBlock, {"EventType"}).Into(noType);
  // Without an EventType section the load fails.
  EXPECT_FALSE(loaded.LoadParams(noType));
  TCommParams noEvent;
  TBlockBuilder().Integer("EventType", 1).Into(noEvent);
  // With type 1 and no Event section the load reports failure, yet an event of that type is held
  // afterwards.
  EXPECT_FALSE(loaded.LoadParams(noEvent));
  ASSERT_NE(loaded.Event, nullptr);
  EXPECT_EQ(loaded.Event->EventType(), TAnalyticsEventType::aePresence);
  // With no event held nothing is written, not even "EventType" 0.
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent empty;
  // saved starts true so that the check below shows SavedBlock reported the save as failed.
  bool saved = true;
  EXPECT_EQ(Layout(SavedBlock(empty, &saved)), "");
  EXPECT_FALSE(saved);

  // The status list fails on an item without its numbers, keeping the items before it.
  const auto status = Filled<TCommCommandAnalyticsConfigurationStatus>();
  TCommParams statusParams;
  status->SaveParams(statusParams);
  TCommParams statusList;
  // The status list is taken out of its zlib stream so that one item can be altered.
  statusList.Deserialize(DecompressBytes(statusParams.ReadBytesParam("StatusList")));
  // The second item is rebuilt without FPS and the list recompressed. Loading must fail on that
  // item with the first one already in the list.
  const TBytes broken = TBlockBuilder()
                            .From(statusList.Serialize(), {"REC1"})
                            .Bytes("REC1", TBlockBuilder().From(statusList.ReadBytesParam("REC1"), {"FPS"}).Block())
                            .Block();
  TCommCommandAnalyticsConfigurationStatus statusIn;
  TCommParams brokenParams;
  TBlockBuilder().Bytes("StatusList", CompressBytes(broken)).Into(brokenParams);
  EXPECT_FALSE(statusIn.LoadParams(brokenParams));
  EXPECT_EQ(statusIn.StatusList->Count(), 1);
}

}  // namespace
}  // namespace roamlens
