/*
 * Tests for analytics objects and their properties. The factory makes ten property kinds from
 * codes 0..9. Property lists read either the current numbering or the older one shifted by one.
 * Objects read older field forms, objects lists support sorted and case-insensitive searches, and
 * a resolver carries properties across frames. Most tests serialize, compare Layout, read back and
 * compare bytes. Each block also goes to WriteAnalyticsSeed, and property seeds lead with the
 * kind-code byte.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UAnalyticsTypes.h"
#include "UAnalyticsTestSeeds.h"
#include "UCommandTestKit.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TAnalyticsSeedReader;
using testkit::TBlockBuilder;
using PF = TAnalyticsObjectPropertyPersonFeatureType;

// One filled property of every kind, in kind-code order.
std::vector<std::unique_ptr<TAnalyticsObjectProperty>> SampleProperties() {
  // Vector index equals kind code, which the first test checks against PropertyType. Value is the
  // constructor text and is independent of the typed fields: the height's Value says "1.8 m" while
  // Height is 1.75.
  std::vector<std::unique_ptr<TAnalyticsObjectProperty>> result;
  auto speed = std::make_unique<TAnalyticsObjectPropertySpeed>("12 km/h");
  speed->Speed = 12;
  speed->UnitSystem = TAnalyticsObjectPropertyUnitSystem::asImperial;
  result.push_back(std::move(speed));
  auto area = std::make_unique<TAnalyticsObjectPropertyArea>("3.5 m2");
  area->Area = 3.5f;
  result.push_back(std::move(area));
  auto height = std::make_unique<TAnalyticsObjectPropertyHeight>("1.8 m");
  height->Height = 1.75f;
  height->UnitSystem = TAnalyticsObjectPropertyUnitSystem::asImperial;
  result.push_back(std::move(height));
  result.push_back(std::make_unique<TAnalyticsObjectPropertyClassification>("Person"));
  auto age = std::make_unique<TAnalyticsObjectPropertyAge>("about 40");
  age->Age = 41;
  result.push_back(std::move(age));
  auto features = std::make_unique<TAnalyticsObjectPropertyPersonFeatures>("features");
  features->Features = {PF::apfGenderFemale, PF::apfBag, PF::apfOccluded};
  result.push_back(std::move(features));
  auto color = std::make_unique<TAnalyticsObjectPropertyColorSignature>("red");
  color->Color = 0xFF0000FFu;
  color->Proportion = 0.25f;
  color->Description = "mostly red";
  result.push_back(std::move(color));
  auto vehicle = std::make_unique<TAnalyticsObjectPropertyVehicleInfo>("car");
  vehicle->VehicleType = "CAR";
  vehicle->VehicleMake = "Volvo";
  vehicle->VehicleModel = "V70";
  result.push_back(std::move(vehicle));
  auto plate = std::make_unique<TAnalyticsObjectPropertyLicensePlate>("AB-12");
  plate->PlateNumber = "AB12CD";
  plate->Country = "PT";
  result.push_back(std::move(plate));
  auto params = std::make_unique<TAnalyticsObjectPropertyParams>("free");
  // Free parameters hold their own TCommParams set, which serializes as a nested block under
  // Params.
  params->Params->CreateIntegerParam("Lane", 2);
  params->Params->CreateStringParam("Note", "left turn");
  result.push_back(std::move(params));
  return result;
}

// Expected parameter layout per kind code. Every kind writes its typed fields first and Value
// last.
const char* const PropertyLayouts[] = {
    "Speed:Integer UnitSystem:Integer Value:String",
    "Area:Single UnitSystem:Integer Value:String",
    "Height:Single UnitSystem:Integer Value:String",
    "ObjClassName:String Value:String",
    "Age:Integer Value:String",
    "Features:String Value:String",
    "Color:Cardinal Proportion:Single Description:String Value:String",
    "VehicleType:String VehicleMake:String VehicleModel:String Value:String",
    "PlateNumber:String Country:String Value:String",
    "Params:Bytes Value:String",
};

// Carries all ten property kinds, so an object round trip covers every property serializer.
TAnalyticsObject SampleObject(const std::string& ID) {
  TAnalyticsObject object;
  object.ID = ID;
  object.Rect = Rect(10, 20, 110, 220);
  object.CustomColor = 0x00FF00;
  object.Alarmed = true;
  object.Trail = {{1, 2}, {3, -4}, {5, 6}};
  for (auto& prop : SampleProperties()) object.Properties.Add(std::move(prop));
  return object;
}

// The wrapper a property list stores under each REC entry: the kind code as PropertyType and the
// property block as Data. Lists built here can use any code, such as the older numbering.
TBytes PropertyItem(int32_t Code, const TBytes& Data) {
  return TBlockBuilder().Integer("PropertyType", Code).Bytes("Data", Data).Block();
}

TEST(AnalyticsObjects, EveryPropertyKindRoundTripsAndIsMadeByItsCode) {
  const auto props = SampleProperties();
  ASSERT_EQ(props.size(), std::size(PropertyLayouts));
  for (size_t i = 0; i < props.size(); ++i) {
    SCOPED_TRACE(PropertyLayouts[i]);
    const TAnalyticsObjectProperty& prop = *props[i];
    // PropertyType is an int8_t kind code; the base class answers -1.
    EXPECT_EQ(prop.PropertyType(), static_cast<int8_t>(i));
    const TBytes block = prop.Serialize();
    EXPECT_EQ(Layout(block), PropertyLayouts[i]);
    // The factory builds an empty property from its code. It must read the block, keep the same
    // class and write identical bytes.
    std::unique_ptr<TAnalyticsObjectProperty> back = TAnalyticsObjectPropertyFactory::CreateProperty(static_cast<int8_t>(i));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ClassType(), prop.ClassType());
    EXPECT_TRUE(back->Deserialize(block));
    EXPECT_EQ(back->Serialize(), block);
    EXPECT_EQ(back->Value, prop.Value);
    const auto clone = prop.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->PropertyType(), prop.PropertyType());
    EXPECT_EQ(clone->Serialize(), block);
    TBytes seed{static_cast<uint8_t>(i)};
    seed.insert(seed.end(), block.begin(), block.end());
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Property, "property-" + std::to_string(i), seed);
  }
  // Codes outside 0..9 give null; 127 and -128 are the ends of the int8_t range.
  for (int code : {-1, 10, 127, -128}) EXPECT_EQ(TAnalyticsObjectPropertyFactory::CreateProperty(static_cast<int8_t>(code)), nullptr);
  EXPECT_EQ(TAnalyticsObjectProperty().PropertyType(), -1);

  // The typed values themselves come back.
  TAnalyticsObjectPropertyColorSignature color;
  ASSERT_TRUE(color.Deserialize(props[6]->Serialize()));
  EXPECT_EQ(color.Color, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(color.Proportion, 0.25f);
  EXPECT_EQ(color.Description, "mostly red");
  TAnalyticsObjectPropertySpeed speed;
  ASSERT_TRUE(speed.Deserialize(props[0]->Serialize()));
  EXPECT_EQ(speed.Speed, 12);
  EXPECT_EQ(speed.UnitSystem, TAnalyticsObjectPropertyUnitSystem::asImperial);
  const TAnalyticsObjectPropertyClassification person("Person");
  EXPECT_EQ(person.ObjClassName, "Person");
  EXPECT_EQ(person.Value, "Person");

  // A clone of free parameters carries the whole set, independent of its source.
  auto& source = static_cast<TAnalyticsObjectPropertyParams&>(*props[9]);
  // The clone owns a separate parameter set: "Later" is added to the source afterwards and does
  // not appear in the copy.
  const auto clone = TAnalyticsObjectPropertyFactory::Clone(source);
  auto& copied = static_cast<TAnalyticsObjectPropertyParams&>(*clone);
  source.Params->CreateIntegerParam("Later", 1);
  EXPECT_EQ(Layout(*copied.Params), "Lane:Integer Note:String");
  EXPECT_EQ(copied.Params->ReadStringParam("Note"), "left turn");
  EXPECT_EQ(copied.Value, "free");
}

TEST(AnalyticsObjects, RequiredPropertyParameters) {
  struct Case {
    int8_t kind;
    TBytes block;
    bool result;
  };
  // An empty set still serializes to a valid block. It differs from empty bytes: kind 9 accepts
  // the first as Params and rejects the second.
  const TBytes emptySet = TCommParams().Serialize();
  // Speed needs an Integer Speed and an Integer UnitSystem. Area and Height need a Single, Age
  // needs its value, and the colour signature needs a Cardinal Color and a Single Proportion.
  // Classification, person features, vehicle and plate accept an empty set, and Value is never
  // required here.
  const std::vector<Case> cases = {
      {0, TBlockBuilder().Integer("Speed", 1).Integer("UnitSystem", 1).Block(), true},
      {0, TBlockBuilder().Integer("UnitSystem", 1).Block(), false},
      {0, TBlockBuilder().Integer("Speed", 1).Block(), false},
      {0, TBlockBuilder().Single("Speed", 1).Integer("UnitSystem", 0).Block(), false},
      {0, TBlockBuilder().Integer("Speed", 1).Integer("UnitSystem", 2).Block(), true},  // held, though it names none
      {0, TBlockBuilder().Integer("Speed", 1).String("UnitSystem", "asMetric").Block(), false},
      {1, TBlockBuilder().Integer("Area", 1).Integer("UnitSystem", 0).Block(), false},
      {2, TBlockBuilder().Single("Height", 1).Integer("UnitSystem", 0).Block(), true},
      {3, emptySet, true},
      {4, emptySet, false},
      {5, emptySet, true},
      {6, TBlockBuilder().Cardinal("Color", 1).Block(), false},
      {6, TBlockBuilder().Cardinal("Color", 1).Single("Proportion", 0.5f).Block(), true},
      {6, TBlockBuilder().Integer("Color", 1).Single("Proportion", 0.5f).Block(), false},
      {7, emptySet, true},
      {8, emptySet, true},
      {9, emptySet, false},
      {9, TBlockBuilder().Bytes("Params", TBytes()).String("Value", "v").Block(), false},
      {9, TBlockBuilder().Bytes("Params", emptySet).String("Value", "v").Block(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << ": " << Layout(c.block));
    auto prop = TAnalyticsObjectPropertyFactory::CreateProperty(c.kind);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Deserialize(c.block), c.result);
    TBytes seed{static_cast<uint8_t>(c.kind)};
    seed.insert(seed.end(), c.block.begin(), c.block.end());
    // The name joins layout and kind, so cases with the same block, like the empty set, get
    // distinct seeds.
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Property, "required-" + Layout(c.block) + std::to_string(c.kind), seed);
  }
}

// A unit system travels as an Integer ordinal of a one-byte enumeration: its low 8 bits are held,
// a member or not, and go back out as held; such a value never drops the rest of a frame.
TEST(AnalyticsObjects, UnitSystemKeepsItsLowByteAndTheFrameStaysWhole) {
  struct Case {
    int8_t kind;
    int32_t sent;
    int32_t held;
  };
  // Worked values: 258 is 256 + 2 and keeps 2. -1 keeps 255. 0x7FFFFF07 keeps its low byte 0x07,
  // so 7.
  const Case cases[] = {{0, 1, 1}, {0, 2, 2}, {1, 258, 2}, {2, -1, 255}, {2, 0x7FFFFF07, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.sent);
    TBlockBuilder builder;
    // Speed takes an Integer; Area and Height take a Single.
    if (c.kind == 0)
      builder.Integer("Speed", 9);
    else
      builder.Single(c.kind == 1 ? "Area" : "Height", 9);
    const TBytes block = builder.Integer("UnitSystem", c.sent).String("Value", "v").Block();
    auto prop = TAnalyticsObjectPropertyFactory::CreateProperty(c.kind);
    ASSERT_TRUE(prop->Deserialize(block));
    TCommParams back;
    back.Deserialize(prop->Serialize());
    EXPECT_EQ(back.ReadIntegerParam("UnitSystem"), c.held);

    // The property in the first object of a two-object frame: both objects arrive.
    TAnalyticsObjectsList list;
    list.Add(std::make_unique<TAnalyticsObject>(SampleObject("first")));
    list.Add(std::make_unique<TAnalyticsObject>(SampleObject("second")));
    // The first object's ten properties are replaced by the single property just read, so any loss
    // would show in the second object.
    list.Item(0)->Properties.Clear();
    list.Item(0)->Properties.Add(TAnalyticsObjectPropertyFactory::CreateProperty(c.kind));
    list.Item(0)->Properties.Item(0)->Deserialize(block);
    TAnalyticsObjectsList loaded;
    EXPECT_TRUE(loaded.Deserialize(list.Serialize()));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Item(1)->ID, "second");
    // Equal bytes show the out-of-range unit system is written back exactly as held.
    EXPECT_EQ(loaded.Serialize(), list.Serialize());
  }
}

TEST(AnalyticsObjects, PersonFeatureTexts) {
  // Texts are not always derived from the member names: apfSurprise gives "SURPRISED" and
  // apfBagDrawBarBox gives "BAG_DRAWBAR". A value beyond the enumeration, like 44, gives an empty
  // text.
  EXPECT_EQ(PersonFeatureTypeToText(PF::apfGenderMale), "GENDER_MALE");
  EXPECT_EQ(PersonFeatureTypeToText(PF::apfSurprise), "SURPRISED");
  EXPECT_EQ(PersonFeatureTypeToText(PF::apfBagDrawBarBox), "BAG_DRAWBAR");
  EXPECT_EQ(PersonFeatureTypeToText(static_cast<PF>(44)), "");
  for (size_t i = 0; i < EnumCount<PF>(); ++i) {
    // Every member's text must map back to the same ordinal, so no two members may share a text.
    const auto back = TextToPersonFeatureType(PersonFeatureTypeToText(static_cast<PF>(i)));
    ASSERT_TRUE(back.has_value()) << i;
    EXPECT_EQ(static_cast<size_t>(*back), i);
  }
  EXPECT_EQ(TextToPersonFeatureType("sunglasses"), PF::apfGlassesSun);
  EXPECT_FALSE(TextToPersonFeatureType("").has_value());
  EXPECT_FALSE(TextToPersonFeatureType("WINGS").has_value());

  TAnalyticsObjectPropertyPersonFeatures features;
  features.Features = {PF::apfOccluded, PF::apfGenderMale, PF::apfHasBeard};
  TCommParams block;
  block.Deserialize(features.Serialize());
  // Features are written comma-separated and not in the order they were assigned.
  EXPECT_EQ(block.ReadStringParam("Features"), "GENDER_MALE,HAS_BEARD,OCCLUDED");

  struct Case {
    const char* text;
    TAnalyticsObjectPropertyPersonFeatureTypes expected;
  };
  // Reading ignores case and spaces around items, skips unknown words and empty items, and still
  // reports success. An empty text gives no features.
  const Case cases[] = {
      {" gender_male , has_beard ,  no_such_feature ", {PF::apfGenderMale, PF::apfHasBeard}},
      {"", {}},
      {",,MASK,", {PF::apfMask}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TAnalyticsObjectPropertyPersonFeatures read;
    // The preset apfFear shows the read replaces the features rather than adding to them.
    read.Features = {PF::apfFear};
    EXPECT_TRUE(read.Deserialize(TBlockBuilder().String("Features", c.text).Block()));
    EXPECT_EQ(read.Features, c.expected);
  }
  TAnalyticsObjectPropertyPersonFeatures none;
  block.Deserialize(none.Serialize());
  // A property without features writes an empty Features text.
  EXPECT_EQ(block.ReadStringParam("Features"), "");
}

TEST(AnalyticsObjects, PropertyListReadsTheOlderNumberingAndKeepsIt) {
  TAnalyticsObjectPropertyList current;
  for (auto& prop : SampleProperties()) current.Add(std::move(prop));
  const TBytes block = current.Serialize();
  EXPECT_EQ(Layout(block), "CO:Integer REC0:Bytes REC1:Bytes REC2:Bytes REC3:Bytes REC4:Bytes REC5:Bytes REC6:Bytes "
                           "REC7:Bytes REC8:Bytes REC9:Bytes");
  TCommParams saved;
  saved.Deserialize(block);
  // List items use the PropertyItem wrapper: kind code plus the property's block.
  EXPECT_EQ(Layout(saved.ReadBytesParam("REC0")), "PropertyType:Integer Data:Bytes");
  testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::PropertyList, "property-list", block);

  TAnalyticsObjectPropertyList back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.TypeOffset, 0);
  EXPECT_EQ(back.Serialize(), block);

  // The older numbering: every code one higher.
  TBlockBuilder older;
  // The older numbering puts each kind at its code plus one. Speed is written as 1 and the free
  // parameters as 10.
  older.Integer("CO", current.Count());
  for (int32_t i = 0; i < current.Count(); ++i)
    older.Bytes("REC" + std::to_string(i), PropertyItem(i + 1, current.Item(i)->Serialize()));
  const TBytes olderBlock = older.Block();
  testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::PropertyList, "property-list-older", olderBlock);
  TAnalyticsObjectPropertyList fallen;
  ASSERT_TRUE(fallen.Deserialize(olderBlock));
  // A TypeOffset of -1 means each stored code is shifted down by one before the factory builds the
  // property.
  EXPECT_EQ(fallen.TypeOffset, -1);
  ASSERT_EQ(fallen.Count(), 10);
  EXPECT_NE(dynamic_cast<TAnalyticsObjectPropertySpeed*>(fallen.Item(0)), nullptr);
  EXPECT_NE(dynamic_cast<TAnalyticsObjectPropertyParams*>(fallen.Item(9)), nullptr);
  // It stays with the older numbering: a current block whose first code is 0 reads as -1, no class.
  EXPECT_FALSE(fallen.Deserialize(block));
  EXPECT_EQ(fallen.TypeOffset, -1);

  // Neither numbering fits: the list keeps what it read before the failing item.
  TAnalyticsObjectPropertyList broken;
  // CO says 3 but only REC0 and REC1 exist. Code 4 makes an age property; code 77 fits neither
  // numbering, so the read stops there with one item.
  EXPECT_FALSE(broken.Deserialize(TBlockBuilder()
                                      .Integer("CO", 3)
                                      .Bytes("REC0", PropertyItem(4, current.Item(4)->Serialize()))
                                      .Bytes("REC1", PropertyItem(77, TBytes()))
                                      .Block()));
  EXPECT_EQ(broken.Count(), 1);

  // The lookup by kind answers the first of that kind.
  back.Add(std::make_unique<TAnalyticsObjectPropertySpeed>("second"));
  EXPECT_EQ(back.GetProperty(0)->Value, "12 km/h");
  EXPECT_EQ(back.GetProperty(7)->Value, "car");
  EXPECT_EQ(back.GetProperty(-1), nullptr);
}

TEST(AnalyticsObjects, ObjectAndListRoundTrip) {
  const TAnalyticsObject object = SampleObject("Car-1");
  const TBytes block = object.Serialize();
  // The trail travels as Trail_v2 bytes. CustomColor defaults to -1, as the fresh object shows.
  EXPECT_EQ(Layout(block), "ID:String Rect:Bytes CustomColor:Integer Alarmed:Boolean Trail_v2:Bytes Properties:Bytes");
  testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Object, "object", block);
  TAnalyticsObject back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.Serialize(), block);
  EXPECT_EQ(back.ID, "Car-1");
  EXPECT_EQ(back.Rect, Rect(10, 20, 110, 220));
  EXPECT_EQ(back.Trail, object.Trail);
  EXPECT_EQ(back.Properties.Count(), 10);
  EXPECT_EQ(TAnalyticsObject().CustomColor, -1);

  // A copy is deep.
  TAnalyticsObject copy(back);
  // The copy constructor is deep: clearing the source's properties and trail leaves the copy's
  // bytes unchanged.
  back.Properties.Clear();
  back.Trail.clear();
  EXPECT_EQ(copy.Properties.Count(), 10);
  EXPECT_EQ(copy.Serialize(), block);

  TAnalyticsObjectsList list;
  list.Width = 640;
  list.Height = 480;
  list.Add(std::make_unique<TAnalyticsObject>(SampleObject("b")));
  list.Add(std::make_unique<TAnalyticsObject>(SampleObject("a")));
  const TBytes listBlock = list.Serialize();
  EXPECT_EQ(Layout(listBlock), "Width:Integer Height:Integer CO:Integer REC0:Bytes REC1:Bytes");
  TCommParams saved;
  saved.Deserialize(listBlock);
  // Each object in the list is wrapped under Data, as in the counter list.
  EXPECT_EQ(Layout(saved.ReadBytesParam("REC0")), "Data:Bytes");
  testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::ObjectsList, "objects-list", listBlock);
  // The same block also seeds the Resolver reader, which hands it to a resolver twice.
  testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Resolver, "objects-list", listBlock);

  TAnalyticsObjectsList listBack;
  ASSERT_TRUE(listBack.Deserialize(listBlock));
  EXPECT_EQ(listBack.Width, 640);
  EXPECT_EQ(listBack.Height, 480);
  EXPECT_EQ(listBack.Serialize(), listBlock);

  struct Case {
    const char* name;
    TBytes block;
    bool result;
    int32_t count;
  };
  // Width and Height are required and must be Integers, and a failure there reads no items. A bad
  // item stops the read and keeps those before it. A CO beyond the items fails after the two real
  // ones. A missing CO succeeds with zero items.
  const std::vector<Case> cases = {
      {"no width", TBlockBuilder().From(listBlock, {"Width"}).Block(), false, 0},
      {"height as text", TBlockBuilder().From(listBlock, {"Height"}).String("Height", "480").Block(), false, 0},
      {"second item no block", TBlockBuilder().From(listBlock, {"REC1"}).Bytes("REC1", {1, 2, 3}).Block(), false, 1},
      {"second item without data",
       TBlockBuilder().From(listBlock, {"REC1"}).Bytes("REC1", TCommParams().Serialize()).Block(), false, 1},
      {"a count beyond the items", TBlockBuilder().From(listBlock, {"CO"}).Integer("CO", 1 << 30).Block(), false, 2},
      {"no count", TBlockBuilder().From(listBlock, {"CO"}).Block(), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsObjectsList loaded;
    EXPECT_EQ(loaded.Deserialize(c.block), c.result);
    EXPECT_EQ(loaded.Count(), c.count);
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::ObjectsList, std::string("objects-list-") + c.name, c.block);
  }
}

TEST(AnalyticsObjects, ObjectReadsTheOlderForms) {
  const TBytes rect = RectToBytes(Rect(1, 2, 3, 4));
  const TBytes pointList =
      TBlockBuilder()
          .Integer("CO", 2)
          .Bytes("PT1", TBlockBuilder().Integer("X", 7).Integer("Y", 8).Block())
          .Bytes("PT2", TBlockBuilder().Integer("X", -7).Integer("Y", -8).Block())
          .Block();
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    std::function<void(const TAnalyticsObject&)> check;
  };
  // An Integer ID becomes its decimal text, and the unset fields keep their defaults. Position
  // replaces Rect as in counters. The older Trail point list is used when present, and then a
  // malformed Trail_v2 of 3 bytes does not fail the read.
  const std::vector<Case> cases = {
      {"integer identifier", TBlockBuilder().Integer("ID", 42).Bytes("Rect", rect).Block(), true,
       [](const TAnalyticsObject& o) {
         EXPECT_EQ(o.ID, "42");
         EXPECT_EQ(o.CustomColor, -1);
         EXPECT_FALSE(o.Alarmed);
         EXPECT_TRUE(o.Trail.empty());
       }},
      {"rectangle as a record, trail as a point list",
       TBlockBuilder()
           .String("ID", "x")
           .Bytes("Position", TRecordSerialization::SerializeRecord(Rect(5, 6, 7, 8)))
           .Bytes("Trail", pointList)
           .Bytes("Trail_v2", TBytes(3))
           .Block(),
       true,
       [](const TAnalyticsObject& o) {
         EXPECT_EQ(o.Rect, Rect(5, 6, 7, 8));
         EXPECT_EQ(o.Trail, (TPointArray{{7, 8}, {-7, -8}}));
       }},
      {"neither rectangle form, with calibrated values",
       TBlockBuilder()
           .String("ID", "y")
           .Bytes("Trail_v2", PointArrayToBytes({{1, 1}}))
           .Bytes("Properties", TBytes{1})
           .String("CalibratedSpeed", "30 km/h")
           .String("CalibratedArea", "2 m2")
           .String("CalibratedHeight", "1.9 m")
           .String("ClassificationStatus", "1")
           .String("ClassificationName", "Vehicle")
           .Block(),
       false,
       [](const TAnalyticsObject& o) {
         EXPECT_EQ(o.ID, "y");
         EXPECT_TRUE(o.Trail.empty());
         ASSERT_EQ(o.Properties.Count(), 4);
         EXPECT_EQ(o.Properties.Item(0)->PropertyType(), 0);
         EXPECT_EQ(o.Properties.Item(0)->Value, "30 km/h");
         EXPECT_EQ(static_cast<TAnalyticsObjectPropertySpeed*>(o.Properties.Item(0))->Speed, 0);
         EXPECT_EQ(o.Properties.Item(1)->PropertyType(), 1);
         EXPECT_EQ(o.Properties.Item(2)->Value, "1.9 m");
         const auto* cls = static_cast<TAnalyticsObjectPropertyClassification*>(o.Properties.Item(3));
         EXPECT_EQ(cls->ObjClassName, "Vehicle");
         EXPECT_EQ(cls->Value, "Vehicle");
       }},
      {"a classification name alone adds nothing",
       TBlockBuilder().Bytes("Rect", rect).String("ClassificationName", "Vehicle").Block(), true,
       [](const TAnalyticsObject& o) { EXPECT_EQ(o.Properties.Count(), 0); }},
      {"calibrated values after the properties",
       TBlockBuilder()
           .Bytes("Rect", rect)
           .Bytes("Properties", [] {
             TAnalyticsObjectPropertyList l;
             l.Add(std::make_unique<TAnalyticsObjectPropertyAge>("a"));
             return l.Serialize();
           }())
           .String("CalibratedSpeed", "s")
           .Block(),
       true,
       [](const TAnalyticsObject& o) {
         ASSERT_EQ(o.Properties.Count(), 2);
         EXPECT_EQ(o.Properties.Item(0)->PropertyType(), 4);
         EXPECT_EQ(o.Properties.Item(1)->PropertyType(), 0);
       }},
      {"rectangle of 15 bytes", TBlockBuilder().Bytes("Rect", TBytes(15)).Block(), false, nullptr},
      {"trail not a multiple of 8", TBlockBuilder().Bytes("Rect", rect).Bytes("Trail_v2", TBytes(9)).Block(), false,
       nullptr},
      {"damaged properties", TBlockBuilder().Bytes("Rect", rect).Bytes("Properties", TBlockBuilder().Integer("CO", 1).Block()).Block(),
       false, nullptr},
      {"position of another kind", TBlockBuilder().String("Position", "1,2,3,4").String("CalibratedSpeed", "s").Block(),
       false, [](const TAnalyticsObject& o) { EXPECT_EQ(o.Properties.Count(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAnalyticsObject object;
    EXPECT_EQ(object.Deserialize(c.block), c.result);
    if (c.check) c.check(object);
    testkit::WriteAnalyticsSeed(TAnalyticsSeedReader::Object, std::string("object-") + c.name, c.block);
  }
}

// A list of objects with the given identifiers, in that order.
std::unique_ptr<TAnalyticsObjectsList> ObjectsNamed(std::initializer_list<const char*> IDs, bool Sorted) {
  // With loSorted, Add places each object by ID ignoring case, giving Alpha, Bravo, charlie,
  // delta. Without it, arrival order is kept.
  auto list = Sorted ? std::make_unique<TAnalyticsObjectsList>(TSimpleDataListOptions{TSimpleDataListOption::loSorted})
                     : std::make_unique<TAnalyticsObjectsList>();
  for (const char* id : IDs) {
    auto object = std::make_unique<TAnalyticsObject>();
    object->ID = id;
    list->Add(std::move(object));
  }
  return list;
}

TEST(AnalyticsObjects, SearchesOfTheList) {
  // Keys 10, 20, 30: a list of integers with the comparer item - key.
  TSimpleDataList<int> keys;
  for (int k : {10, 20, 30}) keys.Add(k);
  // The comparer's sign gives the order: negative when the item is below the key.
  const auto cmp = [](int item, int key) { return item - key; };
  using M = TSearchMatchMode;
  struct Case {
    int key;
    M mode;
    int32_t expected;
  };
  // Worked cases on 10, 20, 30. Key 25 has no exact match, so previous gives index 1 (20), and
  // next and lower bound give 2 (30). Lower bound never gives -1 on a non-empty list: 5 gives 0,
  // and 35 gives 2, the last index.
  const Case cases[] = {
      {25, M::mmExact, -1},         {25, M::mmExactOrPrevious, 1}, {25, M::mmExactOrNext, 2},
      {25, M::mmLowerBound, 2},     {35, M::mmExactOrNext, -1},    {35, M::mmLowerBound, 2},
      {5, M::mmExactOrPrevious, -1}, {5, M::mmLowerBound, 0},      {20, M::mmExact, 1},
      {20, M::mmExactOrPrevious, 1}, {20, M::mmExactOrNext, 1},    {35, M::mmExactOrPrevious, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys.BinarySearch(c.key, cmp, c.mode), c.expected) << c.key << " mode " << int(c.mode);
  TSimpleDataList<int> empty;
  TSimpleDataList<int> one;
  one.Add(10);
  for (M mode : {M::mmExact, M::mmExactOrPrevious, M::mmExactOrNext, M::mmLowerBound})
    EXPECT_EQ(empty.BinarySearch(5, cmp, mode), -1);
  EXPECT_EQ(one.BinarySearch(15, cmp, M::mmExactOrNext), -1);
  EXPECT_EQ(one.BinarySearch(15, cmp, M::mmExactOrPrevious), 0);
  // LinearSearch returns the first index where the predicate holds: 20 is the first item above 15.
  // No match gives -1.
  EXPECT_EQ(keys.LinearSearch(15, [](int item, int key) { return item > key; }), 1);
  EXPECT_EQ(keys.LinearSearch(99, [](int item, int key) { return item > key; }), -1);

  // The objects list, sorted or in arrival order, finds identifiers ignoring case.
  const auto sorted = ObjectsNamed({"delta", "Alpha", "charlie", "Bravo"}, true);
  EXPECT_EQ(sorted->Item(0)->ID, "Alpha");
  EXPECT_EQ(sorted->Item(3)->ID, "delta");
  const auto unsorted = ObjectsNamed({"delta", "Alpha", "charlie", "alpha"}, false);
  struct Lookup {
    const char* id;
    int32_t sortedIndex;
    int32_t unsortedIndex;
  };
  // Matching ignores case. The unsorted list answers its first match, so "ALPHA" finds "Alpha" at
  // 1, not "alpha" at 3. An empty identifier matches nothing.
  const Lookup lookups[] = {{"ALPHA", 0, 1}, {"Charlie", 2, 2}, {"DELTA", 3, 0}, {"echo", -1, -1}, {"", -1, -1}};
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.id);
    EXPECT_EQ(sorted->IndexOf(l.id), l.sortedIndex);
    EXPECT_EQ(unsorted->IndexOf(l.id), l.unsortedIndex);
    EXPECT_EQ(unsorted->Locate(l.id), l.unsortedIndex < 0 ? nullptr : unsorted->Item(l.unsortedIndex));
  }
}

TEST(AnalyticsObjects, ResolverFillsInWhatALaterFrameLeavesOut) {
  // The resolver keeps a store of the objects of the last frame, matched by ID ignoring case. Each
  // new object keeps its own properties and gets stored properties of kinds it lacks. The store
  // then holds only this frame's objects, with their merged properties.
  TAnalyticsObjectPropertyResolver resolver;
  const auto speed = [](int32_t Value) {
    auto p = std::make_unique<TAnalyticsObjectPropertySpeed>(std::to_string(Value));
    p->Speed = Value;
    return p;
  };

  // Frame 1: A with speed 3 and a classification; B with an age.
  auto frame1 = ObjectsNamed({"A", "B"}, false);
  frame1->Item(0)->Properties.Add(speed(3));
  frame1->Item(0)->Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>("Person"));
  frame1->Item(1)->Properties.Add(std::make_unique<TAnalyticsObjectPropertyAge>("old"));
  resolver.ResolveProperties(*frame1);
  // After frame 1 the store holds A and B.
  ASSERT_EQ(resolver.Store().Count(), 2);

  // Frame 2: a (the same object) with speed 5 only; B is gone.
  auto frame2 = ObjectsNamed({"a"}, false);
  frame2->Item(0)->Rect = Rect(1, 1, 2, 2);
  frame2->Item(0)->Properties.Add(speed(5));
  resolver.ResolveProperties(*frame2);
  // "a" keeps its own speed 5 and gets A's classification; B, absent from frame 2, is dropped.
  const TAnalyticsObject& resolved = *frame2->Item(0);
  ASSERT_EQ(resolved.Properties.Count(), 2);
  EXPECT_EQ(static_cast<TAnalyticsObjectPropertySpeed*>(resolved.Properties.GetProperty(0))->Speed, 5);
  EXPECT_EQ(resolved.Properties.GetProperty(3)->Value, "Person");
  ASSERT_EQ(resolver.Store().Count(), 1);
  const TAnalyticsObject* stored = resolver.Store().Locate("A");
  ASSERT_NE(stored, nullptr);
  // The stored object keeps its first identifier "A" though frame 2 wrote "a".
  EXPECT_EQ(stored->ID, "A");
  EXPECT_EQ(stored->Rect, TRect());  // only properties are taken over
  EXPECT_EQ(static_cast<TAnalyticsObjectPropertySpeed*>(stored->Properties.GetProperty(0))->Speed, 5);
  EXPECT_EQ(stored->Properties.Count(), 2);

  // A frame without A forgets it; A seen again starts afresh.
  auto frame3 = ObjectsNamed({"C"}, false);
  resolver.ResolveProperties(*frame3);
  EXPECT_EQ(resolver.Store().Count(), 1);
  EXPECT_EQ(resolver.Store().Locate("A"), nullptr);
  auto frame4 = ObjectsNamed({"A", "C"}, false);
  resolver.ResolveProperties(*frame4);
  // A was forgotten in frame 3, so on returning it gets no stored properties.
  EXPECT_EQ(frame4->Item(0)->Properties.Count(), 0);
  EXPECT_EQ(resolver.Store().Count(), 2);
  EXPECT_EQ(resolver.Store().Item(0)->ID, "A");  // the store keeps its order by identifier
}

}  // namespace
}  // namespace roamlens
