/*
 * Tests the field-table serialization that maps each described record or class field to a typed
 * parameter, walking fields in declaration order. SaveRecordParams and LoadRecordParams work on a
 * parameter set, while Serialize and Deserialize wrap them in a byte block. TClassSerialization
 * does the same for TFieldTableObject descendants, writing own fields before inherited ones. Loads
 * stop at the first required field that is missing or of another kind, and a procedure can take
 * over fields with no mapping.
 */
#include "URecordSerialization.h"

#include <gtest/gtest.h>

#include <cstring>

namespace roamlens {

// Three, nine and seventeen members give sets needing one, two and three bytes of storage.
ROAMLENS_ENUM(TTestColour, tcRed, tcGreen, tcBlue)
ROAMLENS_ENUM(TTestNineMembers, n0, n1, n2, n3, n4, n5, n6, n7, n8)
ROAMLENS_ENUM(TTestSeventeenMembers, s0, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12, s13, s14, s15, s16)

namespace {

struct TInner {
  int32_t Value = 0;
  std::string Text;
  ROAMLENS_FIELDS(Value, Text)
};

// One field of every kind the mapping knows, in a fixed order.
struct TAllKinds {
  int8_t I8 = 0;
  uint8_t U8 = 0;
  int16_t I16 = 0;
  uint16_t U16 = 0;
  int32_t I32 = 0;
  uint32_t U32 = 0;
  int64_t I64 = 0;
  uint64_t U64 = 0;
  float F32 = 0;
  double F64 = 0;
  TDateTime When;
  bool Flag = false;
  TTestColour Colour = TTestColour::tcRed;
  char Letter = ' ';
  AnsiString Ansi;
  std::string Text;
  TBytes Data;
  TEnumSet<TTestColour> Colours;
  TInner Inner;
  ROAMLENS_FIELDS(I8, U8, I16, U16, I32, U32, I64, U64, F32, F64, When, Flag, Colour, Letter, Ansi, Text, Data,
                  Colours, Inner)
};

// Values sit near their type limits, so a narrowing or sign slip would show in the round trip.
TAllKinds FilledRecord() {
  TAllKinds r;
  r.I8 = -5;
  r.U8 = 250;
  r.I16 = -30000;
  r.U16 = 65000;
  r.I32 = -2000000000;
  r.U32 = 4000000000u;
  r.I64 = -9000000000000000000;
  r.U64 = 18000000000000000000u;
  r.F32 = 1.5f;
  r.F64 = -2.25;
  r.When = TDateTime(45000.75);
  r.Flag = true;
  r.Colour = TTestColour::tcBlue;
  r.Letter = 'Q';
  r.Ansi = AnsiString("caf\xE9");
  r.Text = "gr\xC3\xBC\xC3\x9F";
  r.Data = {0, 1, 255};
  r.Colours = {TTestColour::tcRed, TTestColour::tcBlue};
  r.Inner.Value = 7;
  r.Inner.Text = "seven";
  return r;
}

void ExpectSameRecord(const TAllKinds& a, const TAllKinds& b) {
  EXPECT_EQ(a.I8, b.I8);
  EXPECT_EQ(a.U8, b.U8);
  EXPECT_EQ(a.I16, b.I16);
  EXPECT_EQ(a.U16, b.U16);
  EXPECT_EQ(a.I32, b.I32);
  EXPECT_EQ(a.U32, b.U32);
  EXPECT_EQ(a.I64, b.I64);
  EXPECT_EQ(a.U64, b.U64);
  EXPECT_EQ(a.F32, b.F32);
  EXPECT_EQ(a.F64, b.F64);
  EXPECT_EQ(a.When, b.When);
  EXPECT_EQ(a.Flag, b.Flag);
  EXPECT_EQ(a.Colour, b.Colour);
  EXPECT_EQ(a.Letter, b.Letter);
  EXPECT_EQ(a.Ansi, b.Ansi);
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_EQ(a.Data, b.Data);
  EXPECT_EQ(a.Colours, b.Colours);
  EXPECT_EQ(a.Inner.Value, b.Inner.Value);
  EXPECT_EQ(a.Inner.Text, b.Inner.Text);
}

// Integers up to 32 bits map to Integer and 64-bit ones to Int64, floats and dates to Double, and
// booleans and enums to String by name. Char and AnsiString map to AnsiString, while bytes, sets
// and nested records map to Bytes.
TEST(RecordSerialization, EveryFieldKindWritesItsParameterKindInFieldOrderAndReadsBack) {
  struct Expected {
    const char* name;
    TCommParamType type;
  };
  const Expected table[] = {
      {"I8", ptInteger},  {"U8", ptInteger},       {"I16", ptInteger},    {"U16", ptInteger},  {"I32", ptInteger},
      {"U32", ptInteger}, {"I64", ptInt64},        {"U64", ptInt64},      {"F32", ptDouble},   {"F64", ptDouble},
      {"When", ptDouble}, {"Flag", ptString},      {"Colour", ptString},  {"Letter", ptAnsiString},
      {"Ansi", ptAnsiString}, {"Text", ptString},  {"Data", ptBytes},     {"Colours", ptBytes}, {"Inner", ptBytes},
  };
  const TAllKinds original = FilledRecord();
  TCommParams params;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(original, params));
  ASSERT_EQ(params.Count(), std::size(table));
  for (size_t i = 0; i < std::size(table); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(params.Param(i).Name(), table[i].name);
    EXPECT_EQ(params.Param(i).ParamType(), table[i].type);
  }
  EXPECT_EQ(params.ReadStringParam("Flag"), "True");
  EXPECT_EQ(params.ReadStringParam("Colour"), "tcBlue");
  // 4000000000 − 4294967296 = −294967296, the unsigned bits read as signed.
  EXPECT_EQ(params.ReadIntegerParam("U32"), -294967296);  // the value as a signed 32-bit integer
  // Red is bit 0 and Blue bit 2, giving 0x05.
  EXPECT_EQ(params.ReadBytesParam("Colours"), TBytes{0x05});
  EXPECT_EQ(params.ReadDoubleParam("When"), 45000.75);

  const TBytes block = TRecordSerialization::Serialize(original);
  TAllKinds copy;
  ASSERT_TRUE(TRecordSerialization::Deserialize(copy, block));
  ExpectSameRecord(original, copy);
}

// A nested record is a complete encoded parameter block that decodes on its own.
TEST(RecordSerialization, NestedRecordTravelsAsACompleteBlock) {
  TAllKinds r = FilledRecord();
  TCommParams outer;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(r, outer));
  TCommParams inner;
  ASSERT_TRUE(inner.Deserialize(outer.ReadBytesParam("Inner")));
  EXPECT_EQ(inner.ReadIntegerParam("Value"), 7);
  EXPECT_EQ(inner.ReadStringParam("Text"), "seven");
}

struct TIntThenText {
  int32_t Number = 1;
  std::string Text = "old";
  ROAMLENS_FIELDS(Number, Text)
};

struct TTextThenInt {
  std::string Text = "old";
  int32_t Number = 1;
  ROAMLENS_FIELDS(Text, Number)
};

// The first case fails on Number before reaching Text. The second sets Text first and then fails
// on Number.
TEST(RecordSerialization, MissingOrMistypedRequiredParameterStopsTheReadAtThatField) {
  {
    TCommParams p;
    p.CreateStringParam("Text", "new");
    TIntThenText r;
    EXPECT_FALSE(TRecordSerialization::LoadRecordParams(r, p));
    EXPECT_EQ(r.Text, "old");  // the walk ended before it
  }
  {
    TCommParams p;
    p.CreateStringParam("Text", "new");
    TTextThenInt r;
    EXPECT_FALSE(TRecordSerialization::LoadRecordParams(r, p));
    EXPECT_EQ(r.Text, "new");  // set before the failing field
  }
  {
    TCommParams p;
    // A Cardinal is refused for an int32 field, because only the exact kind is read.
    p.CreateCardinalParam("Number", 5);  // no kind is converted into another
    p.CreateStringParam("Text", "new");
    TTextThenInt r;
    EXPECT_FALSE(TRecordSerialization::LoadRecordParams(r, p));
    EXPECT_EQ(r.Number, 1);
  }
}

struct TOptionalOnly {
  std::string Name = "keep";
  TTestColour Colour = TTestColour::tcGreen;
  bool Flag = true;
  TBytes Data{1};
  ROAMLENS_FIELDS(Name, Colour, Flag, Data)
};

// Deserialize succeeds on an empty block, clearing the optional string and bytes. The second
// record needs Number, so a garbage block fails there.
TEST(RecordSerialization, OptionalFieldsFromAnUndecodableBlockTakeTheirDefaults) {
  TOptionalOnly r;
  EXPECT_TRUE(TRecordSerialization::Deserialize(r, TBytes{}));
  EXPECT_EQ(r.Name, "");
  EXPECT_TRUE(r.Data.empty());
  // An empty or unknown member name names no member: the field keeps its value.
  EXPECT_EQ(r.Colour, TTestColour::tcGreen);
  EXPECT_TRUE(r.Flag);

  TIntThenText required;
  EXPECT_FALSE(TRecordSerialization::Deserialize(required, TBytes{1, 2, 3}));
}

TEST(RecordSerialization, MemberNamesAreReadIgnoringCase) {
  struct Case {
    const char* text;
    bool initial;
    bool flag;
  };
  // "yes" names neither member, so the flag keeps whatever it held. Parameter names and member
  // names both match with case ignored.
  for (const Case& c : {Case{"TRUE", false, true}, Case{"false", true, false}, Case{"tRuE", false, true},
                        Case{"yes", true, true}, Case{"yes", false, false}}) {
    SCOPED_TRACE(c.text);
    TCommParams p;
    p.CreateStringParam("Flag", c.text);
    p.CreateStringParam("COLOUR", "TCBLUE");
    TOptionalOnly r;
    r.Flag = c.initial;
    EXPECT_TRUE(TRecordSerialization::LoadRecordParams(r, p));
    EXPECT_EQ(r.Flag, c.flag);
    EXPECT_EQ(r.Colour, TTestColour::tcBlue);
  }
}

struct TNarrow {
  uint8_t Value = 0;
  std::string Text;
  ROAMLENS_FIELDS(Value, Text)
};

TEST(RecordSerialization, IntegersAreStoredInTheFieldsOwnWidth) {
  TCommParams p;
  p.CreateIntegerParam("Value", 300);
  p.CreateStringParam("Text", "");
  TNarrow narrow;
  EXPECT_TRUE(TRecordSerialization::LoadRecordParams(narrow, p));
  // 300 stored in a uint8_t keeps its low byte: 300 − 256 = 44.
  EXPECT_EQ(narrow.Value, 44);
}

struct TNestedHolder {
  TInner Inner;
  std::string After;
  ROAMLENS_FIELDS(Inner, After)
};

// The nested record fails at Value and keeps 3, yet the outer load still returns true and reads
// After.
TEST(RecordSerialization, NestedFailureDoesNotFailTheOuterRecord) {
  TCommParams innerParams;
  innerParams.CreateStringParam("Text", "inner");  // no Integer "Value"
  TCommParams p;
  p.CreateBytesParam("Inner", innerParams.Serialize());
  p.CreateStringParam("After", "after");
  TNestedHolder r;
  r.Inner.Value = 3;
  EXPECT_TRUE(TRecordSerialization::LoadRecordParams(r, p));
  EXPECT_EQ(r.Inner.Value, 3);
  EXPECT_EQ(r.After, "after");
}

struct TWithUnsupported {
  std::string Before;
  std::vector<double> Samples;  // no mapping
  std::string After;
  ROAMLENS_FIELDS(Before, Samples, After)
};

struct TOuterOfUnsupported {
  TWithUnsupported Nested;
  ROAMLENS_FIELDS(Nested)
};

// Without a procedure the vector is skipped silently. With one, the procedure receives the field
// name and writes or reads its own parameter at that field's place.
TEST(RecordSerialization, UnmappedFieldsGoToTheProcedureOrAreSkipped) {
  TWithUnsupported r;
  r.Samples = {1.0};
  TCommParams plain;
  EXPECT_TRUE(TRecordSerialization::SaveRecordParams(r, plain));
  EXPECT_EQ(plain.Count(), 2u);

  std::vector<std::string> seen;
  TUnsupportedFieldTypeProc proc = [&](const std::string& name, TCommParams& params) {
    seen.push_back(name);
    params.CreateIntegerParam(name, 42);
  };
  TCommParams withProc;
  EXPECT_TRUE(TRecordSerialization::SaveRecordParams(r, withProc, proc));
  ASSERT_EQ(withProc.Count(), 3u);
  EXPECT_EQ(withProc.Param(1).Name(), "Samples");

  seen.clear();
  EXPECT_TRUE(TRecordSerialization::LoadRecordParams(r, withProc, proc));
  EXPECT_EQ(seen, std::vector<std::string>{"Samples"});

  // A failure inside the procedure ends the walk like any other.
  TUnsupportedFieldTypeProc failing = [](const std::string&, TCommParams&) { throw Exception("x"); };
  TCommParams partial;
  // The throw comes after Before is written, so one parameter remains and the result is false.
  EXPECT_FALSE(TRecordSerialization::SaveRecordParams(r, partial, failing));
  EXPECT_EQ(partial.Count(), 1u);
  // The procedure reaches nested records too.
  TOuterOfUnsupported outer;
  seen.clear();
  // Serialize passes the procedure down into the nested record's walk.
  TRecordSerialization::Serialize(outer, proc);
  EXPECT_EQ(seen, std::vector<std::string>{"Samples"});
}

// Storage uses one bit per member, with the byte count rounded to 1, 2 or 4. Member n is bit n mod
// 8 of byte n div 8, so n0 and n8 each set bit 0 of their byte.
TEST(RecordSerialization, EnumSetStorageFollowsTheMemberCount) {
  EXPECT_EQ(TEnumSet<TTestColour>::StorageSize, 1u);
  EXPECT_EQ(TEnumSet<TTestNineMembers>::StorageSize, 2u);
  EXPECT_EQ(TEnumSet<TTestSeventeenMembers>::StorageSize, 4u);  // three bytes round up to four

  TEnumSet<TTestNineMembers> s{TTestNineMembers::n0, TTestNineMembers::n8};
  EXPECT_EQ(TBytes(s.Storage().begin(), s.Storage().end()), (TBytes{0x01, 0x01}));
  // A shorter storage clears the members it does not cover, so n8 is gone.
  s.SetStorage(TBytes{0x02});
  EXPECT_TRUE(s.Contains(TTestNineMembers::n1));
  EXPECT_FALSE(s.Contains(TTestNineMembers::n8));
}

struct TSharedTypes {
  TTUID Id;
  TLatLngValue Lat;
  TLatLngValues Position;
  TStringArray Names;
  TIntegerArray Numbers;
  TSerializableStringArray Hidden;
  ROAMLENS_FIELDS(Id, Lat, Position, Names, Numbers, Hidden)
};

// Each shared type has its own form: the identifier as text, a coordinate as Single and a
// coordinate pair as bytes. A string array goes through StringArrayToBytes, an integer array
// becomes comma-joined text, and TSerializableStringArray is always an empty block that loading
// ignores.
TEST(RecordSerialization, SharedValueTypesTravelInTheirOwnForms) {
  TSharedTypes r;
  for (uint8_t i = 0; i < 16; ++i) r.Id.Bytes[i] = i;
  r.Lat = -23.5f;
  r.Position.Lat = 1.25f;
  r.Position.Lng = -2.5f;
  r.Names = {"a", "b"};
  r.Numbers = {1, -2, 3};
  r.Hidden.Items = {"never sent"};
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(r, p));
  // Bytes 0 to 15 print with the first three groups reversed as 4-, 2- and 2-byte little-endian
  // numbers, and the last eight bytes in order.
  EXPECT_EQ(p.ReadStringParam("Id"), "03020100-0504-0706-0809-0A0B0C0D0E0F");
  EXPECT_EQ(p.ReadSingleParam("Lat"), -23.5f);
  EXPECT_EQ(p.ParamType("Position"), ptBytes);
  EXPECT_EQ(p.ReadBytesParam("Names"), StringArrayToBytes(r.Names));
  EXPECT_EQ(p.ReadStringParam("Numbers"), "1,-2,3");
  // These five bytes match an empty parameter set's encoding, the same as the base object's block
  // below.
  EXPECT_EQ(p.ReadBytesParam("Hidden"), (TBytes{1, 0, 0, 0, 0}));

  TSharedTypes back;
  back.Hidden.Items = {"kept"};
  ASSERT_TRUE(TRecordSerialization::LoadRecordParams(back, p));
  EXPECT_EQ(back.Id, r.Id);
  EXPECT_EQ(back.Lat.AsSingle(), -23.5f);
  EXPECT_EQ(back.Position.Lat.AsSingle(), 1.25f);
  EXPECT_EQ(back.Position.Lng.AsSingle(), -2.5f);
  EXPECT_EQ(back.Names, r.Names);
  EXPECT_EQ(back.Numbers, r.Numbers);
  EXPECT_EQ(back.Hidden.Items, TStringArray{"kept"});

  // Missing optional forms: the identifier clears, the string array stays, the coordinate is
  // required.
  TCommParams partial;
  TSharedTypes other = back;
  // With no parameters, Id is cleared before the required Lat fails the walk. Once Lat exists,
  // missing Names keep their value while missing Numbers clear.
  EXPECT_FALSE(TRecordSerialization::LoadRecordParams(other, partial));
  EXPECT_TRUE(other.Id.IsEmpty());
  partial.CreateSingleParam("Lat", 3.0f);
  other = back;
  EXPECT_TRUE(TRecordSerialization::LoadRecordParams(other, partial));
  EXPECT_EQ(other.Names, r.Names);
  EXPECT_TRUE(other.Numbers.empty());
}

// A value outside the members gives an empty name. Lookup by name ignores case, and a failed
// lookup leaves the target unchanged.
TEST(EnumNames, NamesAndLookups) {
  EXPECT_EQ(EnumCount<TTestColour>(), 3u);
  EXPECT_EQ(EnumToName(TTestColour::tcGreen), "tcGreen");
  EXPECT_EQ(EnumToName(static_cast<TTestColour>(9)), "");
  TTestColour c = TTestColour::tcRed;
  EXPECT_TRUE(EnumFromName("TCGREEN", c));
  EXPECT_EQ(c, TTestColour::tcGreen);
  EXPECT_FALSE(EnumFromName("", c));
  EXPECT_FALSE(EnumFromName("tcPurple", c));
  EXPECT_EQ(c, TTestColour::tcGreen);
}

// ---- Class walk ---------------------------------------------------------------------------------

// A held object that travels through its own Serialize / Deserialize.
class THeld : public TSerializableObject {
public:
  std::string Value;
  // Saves and loads one string named V, read as optional.
  bool SaveParams(TCommParams& Params) const override {
    Params.CreateStringParam("V", Value);
    return true;
  }
  bool LoadParams(TCommParams& Params) override {
    Value = Params.ReadStringParam("V", true);
    return true;
  }
};

class TTestBaseObject : public TFieldTableObject {
  // The base class comes first and then the fields, so a walk can chain on to the base table.
  ROAMLENS_CLASS_FIELDS(TFieldTableObject, BaseName, BaseCount)
  std::string BaseName;
  int32_t BaseCount = 0;
};

class TTestDerivedObject : public TTestBaseObject {
  ROAMLENS_CLASS_FIELDS(TTestBaseObject, Own, Held, Owned, Flagged)
  std::string Own;
  THeld Held;
  std::unique_ptr<THeld> Owned = std::make_unique<THeld>();
  bool Flagged = false;
};

// Own fields are written before the base's. An object field becomes its own encoded block, and the
// unique_ptr is followed to its object.
TEST(ClassSerialization, OwnFieldsComeBeforeInheritedOnes) {
  TTestDerivedObject o;
  o.BaseName = "base";
  o.BaseCount = 3;
  o.Own = "own";
  o.Held.Value = "held";
  o.Owned->Value = "owned";
  TCommParams p;
  ASSERT_TRUE(TClassSerialization::SaveClassParams(o, p));
  const char* order[] = {"Own", "Held", "Owned", "Flagged", "BaseName", "BaseCount"};
  ASSERT_EQ(p.Count(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(p.Param(i).Name(), order[i]);
  EXPECT_EQ(p.ParamType("Held"), ptBytes);

  TTestDerivedObject back;
  ASSERT_TRUE(TClassSerialization::LoadClassParams(back, p));
  EXPECT_EQ(back.BaseName, "base");
  EXPECT_EQ(back.BaseCount, 3);
  EXPECT_EQ(back.Own, "own");
  EXPECT_EQ(back.Held.Value, "held");
  EXPECT_EQ(back.Owned->Value, "owned");

  // Walking through a base reference still reaches the actual class's table.
  TCommParams viaBase;
  // Through a base reference the walk still finds the derived table and writes all six parameters.
  const TTestBaseObject& asBase = o;
  ASSERT_TRUE(TClassSerialization::SaveClassParams(asBase, viaBase));
  EXPECT_EQ(viaBase.Count(), std::size(order));
}

// A null owned pointer fails both save and load, after the save has already written Own and Held.
TEST(ClassSerialization, AFieldWithoutItsObjectFailsTheWalk) {
  TTestDerivedObject o;
  o.Own = "own";
  o.Owned.reset();
  TCommParams p;
  EXPECT_FALSE(TClassSerialization::SaveClassParams(o, p));
  EXPECT_EQ(p.Count(), 2u);  // Own and Held were written before the failure

  TTestDerivedObject source;
  TCommParams full;
  ASSERT_TRUE(TClassSerialization::SaveClassParams(source, full));
  EXPECT_FALSE(TClassSerialization::LoadClassParams(o, full));
}

struct TRecordWithHeld {
  std::string Name;
  THeld Held;  // an object inside a record is not walked
  ROAMLENS_FIELDS(Name, Held)
};

// A TSerializableObject inside a record has no record mapping and is skipped without failing.
TEST(ClassSerialization, ObjectsInsideRecordsAreUnsupported) {
  TRecordWithHeld r;
  TCommParams p;
  EXPECT_TRUE(TRecordSerialization::SaveRecordParams(r, p));
  EXPECT_EQ(p.Count(), 1u);
}

class TBooleanObject : public TFieldTableObject {
public:
  bool OK = false;
  template <class Self, class Visitor>
  static void VisitFields(Self& self, Visitor& visitor) {
    // AsBooleanParam wraps the field so it saves as a Boolean parameter rather than as a name
    // string.
    visitor("OK", AsBooleanParam(self.OK));
  }
  ROAMLENS_FIELD_TABLE_HOOKS()
};

TEST(ClassSerialization, BooleanParameterFieldReadsBothForms) {
  TBooleanObject o;
  o.OK = true;
  TCommParams p;
  ASSERT_TRUE(TClassSerialization::SaveClassParams(o, p));
  EXPECT_EQ(p.ParamType("OK"), ptBoolean);
  EXPECT_TRUE(p.ReadBooleanParam("OK"));

  struct Case {
    const char* text;
    bool ok;
    bool result;
  };
  // Strings are read too: "True" and "false" convert with case ignored, while "maybe" fails the
  // load and leaves the field true.
  for (const Case& c : {Case{"True", true, true}, Case{"false", false, true}, Case{"maybe", true, false}}) {
    SCOPED_TRACE(c.text);
    TCommParams s;
    s.CreateStringParam("OK", c.text);
    TBooleanObject r;
    r.OK = true;
    EXPECT_EQ(TClassSerialization::LoadClassParams(r, s), c.result);
    EXPECT_EQ(r.OK, c.ok);
  }
  TCommParams missing;
  TBooleanObject r;
  // A missing boolean parameter fails here, unlike the optional name-based boolean in records.
  EXPECT_FALSE(TClassSerialization::LoadClassParams(r, missing));
}

// The base SaveParams returns false, yet Serialize still yields the empty-set block, and an empty
// block does not deserialize.
TEST(SerializableObject, BaseSavesNothingAndDescendantsRoundTrip) {
  TSerializableObject base;
  TCommParams p;
  EXPECT_FALSE(base.SaveParams(p));
  EXPECT_EQ(base.Serialize(), (TBytes{1, 0, 0, 0, 0}));
  EXPECT_FALSE(base.Deserialize(TBytes{}));

  THeld h;
  h.Value = "x";
  THeld back;
  EXPECT_TRUE(back.Deserialize(h.Serialize()));
  EXPECT_EQ(back.Value, "x");
}

}  // namespace
}  // namespace roamlens
