/*
 * Checks the analytics-engine configuration objects. A factory builds the configuration class for
 * an engine type or ordinal. Each object writes its engine record under "Data", followed by the
 * size as "WID" and "HEI". ExpectRebuiltFromItsType takes one engine class through the factory,
 * filling, serializing, rebuilding and cloning. The other tests cover refused types, the class
 * check in Assign, the order and failure rules of reading, and the VCA identifier list with its
 * startup and shutdown hooks. Many steps also write their bytes as seeds for the
 * engine-configuration reader.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "UAnalyticsEngine.h"
#include "UEngineBlockTestKit.h"
#include "ULibrary.h"
#include "UTAnalyticsEngineTelvaris.h"
#include "UTAnalyticsEngineVCA.h"

namespace roamlens {
namespace {

using testkit::Dump;
using testkit::TEngineBlockSeedReader;

// Serializes a parameter set into the bytes of a block; used to give the engine reader a Data
// section whose block holds a section of the wrong kind.
TBytes Block(TCommParams& Params) { return Params.Serialize(); }

// The seed of the engine-configuration reader: the engine type, then the block.
void WriteEngineSeed(TAnalyticsEngineType Type, const std::string& Name, const TBytes& Data) {
  // The type is narrowed to one byte, so the reader must take the first byte as the type and the
  // rest as the block.
  TBytes seed{static_cast<uint8_t>(Type)};
  seed.insert(seed.end(), Data.begin(), Data.end());
  testkit::WriteEngineBlockSeed(TEngineBlockSeedReader::EngineConfiguration, Name, seed);
}

// Made from its type as the receiving side makes it, filled, sent as bytes and rebuilt from the type
// and those bytes: the same class, the same bytes.
template <class C>
void ExpectRebuiltFromItsType(TAnalyticsEngineType Type, const std::string& Name) {
  SCOPED_TRACE(Name);
  using Record = decltype(C::Configuration);
  // The factory is called here with an int32 ordinal and below with the enumeration, so both
  // entries are exercised for each engine.
  std::unique_ptr<TAnalyticsEngineConfigurationData> made = CreateEngineConfigurationData(static_cast<int32_t>(Type));
  // A null result means the factory built some class other than C for this type.
  auto* config = dynamic_cast<C*>(made.get());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->EngineType(), Type);
  // The plain constructor: zeros, not the record's defaults.
  EXPECT_EQ(config->Width, 0);
  EXPECT_EQ(config->Height, 0);
  EXPECT_EQ(config->Configuration.Serialize(), Record().Serialize());
  WriteEngineSeed(Type, Name + "-engine-as-made", config->Serialize());

  // A negative height is set on purpose, so the signed integer must survive the round trip
  // unchanged.
  config->Configuration = testkit::DistinctRecord<Record>();
  config->Width = 1920;
  config->Height = -1080;
  const TBytes bytes = config->Serialize();
  // The expected block is the record's own bytes as a Bytes section named Data, then WID and HEI,
  // in that order.
  EXPECT_EQ(Dump(bytes), "Data:Bytes=[" + Dump(config->Configuration.Serialize()) + "] WID:Integer=1920 HEI:Integer=-1080");

  std::unique_ptr<TAnalyticsEngineConfigurationData> back = CreateEngineConfigurationData(Type);
  ASSERT_NE(dynamic_cast<C*>(back.get()), nullptr);
  EXPECT_TRUE(back->Deserialize(bytes));
  // Writing the rebuilt object must give the same bytes, which shows that every section was read
  // back.
  EXPECT_EQ(back->Serialize(), bytes);
  EXPECT_EQ(back->Width, 1920);
  WriteEngineSeed(Type, Name + "-engine", bytes);

  // A copy keeps the class and every value.
  std::unique_ptr<TAnalyticsEngineConfigurationData> copy = back->Clone();
  ASSERT_NE(dynamic_cast<C*>(copy.get()), nullptr);
  EXPECT_EQ(copy->Serialize(), bytes);
  // The class's own copy constructor is checked alongside Clone and must give the same bytes.
  EXPECT_EQ(C(*back).Serialize(), bytes);
}

TEST(AnalyticsEngineConfiguration, EveryEngineIsRebuiltFromItsTypeAndBytes) {
  ExpectRebuiltFromItsType<TAnalyticsEngineConfigurationDataTelvaris>(TAnalyticsEngineType::atTelvaris, "telvaris");
  ExpectRebuiltFromItsType<TAnalyticsEngineConfigurationDataVCA>(TAnalyticsEngineType::atVCA, "vca");
  ExpectRebuiltFromItsType<TAnalyticsEngineConfigurationDataVCACore>(TAnalyticsEngineType::atVCACore, "vcacore");
}

// Values 4 and 255 go through the enumeration. The loop passes raw ordinals where 258 and 65539
// keep 2 and 3 in their low byte, and these must still give null.
TEST(AnalyticsEngineConfiguration, TypesOutsideTheEnginesGiveNoObject) {
  EXPECT_EQ(CreateEngineConfigurationData(TAnalyticsEngineType::atNone), nullptr);
  EXPECT_EQ(CreateEngineConfigurationData(static_cast<TAnalyticsEngineType>(4)), nullptr);
  EXPECT_EQ(CreateEngineConfigurationData(static_cast<TAnalyticsEngineType>(255)), nullptr);
  // Ordinals from the wire: one that would wrap onto an engine in a byte is refused whole.
  for (const int32_t ordinal : {0, 4, -1, 255, 256 + 2, 65536 + 3, INT32_MAX, INT32_MIN})
    EXPECT_EQ(CreateEngineConfigurationData(ordinal), nullptr) << ordinal;
}

TEST(AnalyticsEngineConfiguration, AssignChecksTheEngineClass) {
  TAnalyticsEngineConfigurationDataVCA vca;
  vca.Width = 11;
  vca.Height = 22;
  vca.Configuration = testkit::DistinctRecord<TAnalyticsConfigurationDataVCA>();
  const TBytes before = vca.Serialize();

  TAnalyticsEngineConfigurationDataVCACore core;
  core.Width = 33;
  TAnalyticsEngineConfigurationData base;
  const TAnalyticsEngineConfigurationData* others[] = {&core, &base};
  for (const TAnalyticsEngineConfigurationData* other : others) {
    try {
      // Assign must throw for a VCACore object and for the plain base. The check after each
      // attempt shows that the target was left exactly as it was.
      vca.Assign(*other);
      ADD_FAILURE() << "assigned from another class";
    } catch (const EInvalidConfigurationDataClass& e) {
      EXPECT_STREQ(e.what(), "Invalid configuration data class");
    }
    EXPECT_EQ(vca.Serialize(), before);
  }
  // Constructing one engine class from another goes through the same class check and throws.
  EXPECT_THROW(TAnalyticsEngineConfigurationDataTelvaris{vca}, EInvalidConfigurationDataClass);

  // The base takes the size alone from any engine.
  base.Assign(vca);
  // The base holds only the size, so its block has WID and HEI and no Data section.
  EXPECT_EQ(Dump(base.Serialize()), "WID:Integer=11 HEI:Integer=22");
  EXPECT_EQ(base.Clone()->EngineType(), TAnalyticsEngineType::atNone);
}

TEST(AnalyticsEngineConfiguration, ReadingNeedsTheRecordThenTheSize) {
  const TBytes record = testkit::DistinctRecord<TAnalyticsConfigurationDataVCA>().Serialize();
  TCommParams unreadable;  // a section of another kind than Bytes
  unreadable.CreateIntegerParam("ADV", 1);

  struct Case {
    const char* name;
    bool withData;
    TBytes data;
    bool withWidth;
    bool withHeight;
    bool result;
    int32_t width;  // after the reading; 5 is the value before it
  };
  // Each row gives the sections present, the expected result and the width after reading. Reading
  // goes Data, WID, HEI and stops at the first failure. With no height the width is already 640. A
  // failing record leaves it at 5.
  const Case cases[] = {
      {"complete", true, record, true, true, true, 640},
      {"no width", true, record, false, true, false, 5},
      {"no height", true, record, true, false, false, 640},
      {"no record: its defaults", false, {}, true, true, true, 640},
      {"a record that does not read: the size is not read", true, Block(unreadable), true, true, false, 5},
      {"bytes that are no block: the record's defaults", true, {1, 2, 3}, true, true, true, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    if (c.withData) params.CreateBytesParam("Data", c.data);
    if (c.withWidth) params.CreateIntegerParam("WID", 640);
    if (c.withHeight) params.CreateIntegerParam("HEI", 480);
    TAnalyticsEngineConfigurationDataVCA vca;
    vca.Width = 5;
    EXPECT_EQ(vca.Deserialize(params.Serialize()), c.result);
    EXPECT_EQ(vca.Width, c.width);
    // Without a Data section the record is reset to its defaults rather than keeping what it held.
    if (!c.withData) {
      TAnalyticsConfigurationDataVCA defaults;
      defaults.SetDefaults();
      EXPECT_EQ(vca.Configuration.Serialize(), defaults.Serialize());
    }
    WriteEngineSeed(TAnalyticsEngineType::atVCA, std::string("vca-engine-reading-") + c.name, params.Serialize());
  }

  TCommParams mistyped;
  mistyped.CreateStringParam("WID", "640");
  mistyped.CreateIntegerParam("HEI", 480);
  TAnalyticsEngineConfigurationData base;
  // The base needs WID as an Integer; either a String "640" or an empty buffer makes its read
  // fail.
  EXPECT_FALSE(base.Deserialize(mistyped.Serialize()));
  EXPECT_FALSE(base.Deserialize({}));
}

TEST(AnalyticsEngineVCAIDList, IdentifiersAreAddedOnce) {
  TAnalyticsEngineVCAIDList ids;
  // Add returns the index of the new identifier, or -1 when it is already present. Locate returns
  // the index, or -1 when the identifier is not there.
  EXPECT_EQ(ids.Add(7), 0);
  EXPECT_EQ(ids.Add(7), -1);
  EXPECT_EQ(ids.Add(-3), 1);
  EXPECT_EQ(ids.Count(), 2);
  EXPECT_EQ(ids.Locate(-3), 1);
  EXPECT_EQ(ids.Locate(8), -1);
}

TEST(AnalyticsEngineVCAIDList, StartUpCreatesTheListAndShutdownFreesIt) {
  const size_t before = LibraryInitializationList().size();
  const size_t beforeFinal = LibraryFinalizationList().size();
  // Registering puts the creator at the back of the initialization list and the freer at the front
  // of the finalization list.
  RegisterAnalyticsEngineVCAStartup();
  ASSERT_EQ(LibraryInitializationList().size(), before + 1);
  ASSERT_EQ(LibraryFinalizationList().size(), beforeFinal + 1);
  EXPECT_EQ(LibraryInitializationList().back(), &CreateAnalyticsEngineVCAIDs);
  EXPECT_EQ(LibraryFinalizationList().front(), &FreeAnalyticsEngineVCAIDs);

  // The list exists only between the create and free calls, which this test runs directly rather
  // than through the lists.
  EXPECT_EQ(AnalyticsEngineVCAIDs(), nullptr);
  CreateAnalyticsEngineVCAIDs();
  ASSERT_NE(AnalyticsEngineVCAIDs(), nullptr);
  EXPECT_EQ(AnalyticsEngineVCAIDs()->Add(7), 0);
  FreeAnalyticsEngineVCAIDs();
  EXPECT_EQ(AnalyticsEngineVCAIDs(), nullptr);
}

}  // namespace
}  // namespace roamlens
