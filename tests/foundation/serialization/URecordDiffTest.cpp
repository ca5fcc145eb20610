/*
 * Tests the field-by-field comparison of records described with ROAMLENS_FIELDS, which appends a
 * name, old text and new text for each differing field to a diff list. It also tests the audit
 * text built from that list, and how registration-result records and their extended columns save
 * to parameter sets.
 */
#include "URecordDiff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "URegistrationResults.h"

namespace roamlens {
namespace {

struct TDiffInner {
  std::string Inner;
  int32_t Count = 0;
  ROAMLENS_FIELDS(Inner, Count)
};

struct TDiffRecord {
  std::string Name;
  int32_t Number = 0;
  uint32_t Big = 0;
  int64_t Wide = 0;
  double Ratio = 0;
  TDateTime When;
  bool Active = false;
  TRegistrationError Result = reNone;
  TTUID Id;
  TBytes Data;
  TDiffInner Outer;
  TLatLngValue Lat;
  TStringArray Names;
  ROAMLENS_FIELDS(Name, Number, Big, Wide, Ratio, When, Active, Result, Id, Data, Outer, Lat, Names)
};

// The table fixes each kind's text form: a zero date shows no time, booleans appear as True/False,
// enums by member name and identifiers as grouped hex. Byte fields list with both values empty,
// and nested names join the prefix with a dot.
TEST(RecordDiff, EachKindReportsItsValuesInFieldOrder) {
  TDiffRecord a, b;
  b.Name = "b";
  b.Number = -5;
  b.Big = 4000000000u;
  b.Wide = 1234567890123;
  b.Ratio = 0.5;
  b.When = TDateTime(2.5);  // 1900-01-01 12:00
  b.Active = true;
  b.Result = reObjectNotFound;
  // Setting the last byte changes only the final hex digit of the identifier text.
  b.Id.Bytes[15] = 1;
  b.Data = {1};
  b.Outer.Inner = "x";
  b.Lat = 1.0f;      // no described fields: never reported
  b.Names = {"n"};  // not compared
  TRecordDiffDataList diff;
  EXPECT_TRUE(TRecordDiffAnalyser::AnalyseDiff(a, b, diff, "P."));

  struct Expected {
    const char* name;
    const char* oldValue;
    const char* newValue;
  };
  const Expected table[] = {
      {"P.Name", "", "b"},
      {"P.Number", "0", "-5"},
      {"P.Big", "0", "4000000000"},
      {"P.Wide", "0", "1234567890123"},
      {"P.Ratio", "0", "0.5"},
      {"P.When", "30/12/1899", "01/01/1900 12:00:00"},
      {"P.Active", "False", "True"},
      {"P.Result", "reNone", "reObjectNotFound"},
      {"P.Id", "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000001"},
      {"P.Data", "", ""},
      {"P.Outer.Inner", "", "x"},
  };
  ASSERT_EQ(diff.Count(), static_cast<int32_t>(std::size(table)));
  for (int32_t i = 0; i < diff.Count(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(diff[i].FieldName, table[i].name);
    EXPECT_EQ(diff[i].OldValue, table[i].oldValue);
    EXPECT_EQ(diff[i].NewValue, table[i].newValue);
  }
}

// The result reports whether the list holds any entry afterwards, not only entries this call
// added.
TEST(RecordDiff, EqualRecordsAddNothingButEarlierItemsCount) {
  TDiffRecord a;
  TRecordDiffDataList diff;
  EXPECT_FALSE(TRecordDiffAnalyser::AnalyseDiff(a, a, diff));
  diff.Add("Earlier", "1", "2");
  EXPECT_TRUE(TRecordDiffAnalyser::AnalyseDiff(a, a, diff));
  EXPECT_EQ(diff.Count(), 1);

  // Strings compare case-sensitively; a NaN always differs.
  TDiffRecord b;
  b.Name = "A";
  TDiffRecord c;
  c.Name = "a";
  // Name differs by case and NaN never equals itself, so two entries appear, with Ratio second in
  // field order and unprefixed.
  c.Ratio = b.Ratio = std::numeric_limits<double>::quiet_NaN();
  TRecordDiffDataList nan;
  TRecordDiffAnalyser::AnalyseDiff(b, c, nan);
  ASSERT_EQ(nan.Count(), 2);
  EXPECT_EQ(nan[1].FieldName, "Ratio");
}

TEST(RecordDiff, AuditTextFollowsTheCallback) {
  TRecordDiffDataList diff;
  diff.Add("Name", "a", "b");
  diff.Add("Memo", "line1\r\nline2", "x");
  diff.Add("Data", "", "");
  // Each entry becomes "name: old -> new" plus CRLF. CR and LF inside a value each turn into a
  // space, and equal values show the name alone.
  EXPECT_EQ(diff.MakeAuditComplement(), "Name: a -> b\r\nMemo: line1  line2 -> x\r\nData\r\n");

  // The callback's return picks the form for one entry: 0 gives the normal line, DiffShowNameOnly
  // the name alone, and DiffLeaveOut nothing.
  auto answer = [](int32_t result) {
    return [result](std::string& name, std::string&, std::string&) { return name == "Name" ? result : 0; };
  };
  EXPECT_EQ(diff.MakeAuditComplement(answer(DiffShowNameOnly)), "Name\r\nMemo: line1  line2 -> x\r\nData\r\n");
  EXPECT_EQ(diff.MakeAuditComplement(answer(DiffLeaveOut)), "Memo: line1  line2 -> x\r\nData\r\n");

  // A callback that makes the values equal shows the name alone.
  auto same = [](std::string&, std::string& oldValue, std::string& newValue) {
    newValue = oldValue;
    return 0;
  };
  TRecordDiffDataList one;
  one.Add("Name", "a", "b");
  // Values are compared after the callback runs, so making them equal gives the name-only line.
  EXPECT_EQ(one.MakeAuditComplement(same), "Name\r\n");
}

TEST(RegistrationResults, DescriptionRecordTravelsFieldByField) {
  TSerializableObjectDescriptionListRecord r;
  // SetData fills r and returns a record carrying the same Name.
  const TSerializableObjectDescriptionListRecord copy = r.SetData(TTUID(), "cam", "front door", {});
  EXPECT_EQ(copy.Name, "cam");
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(r, p));
  // Four fields are saved: the identifier in its string form, Name, Description, and the extended
  // columns as a bytes block.
  ASSERT_EQ(p.Count(), 4u);
  EXPECT_EQ(p.ReadStringParam("TUID"), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(p.ReadStringParam("Name"), "cam");
  EXPECT_EQ(p.ReadStringParam("Description"), "front door");
  EXPECT_EQ(p.ParamType("ExtendedColumns"), ptBytes);
}

TEST(RegistrationResults, ExtendedColumnsTravelByMemberName) {
  // Member counts and positions are fixed, and reNoRights, at 10, is the last of the 11 errors.
  EXPECT_EQ(EnumCount<TRegistrationExtendedColumnType>(), 178u);
  EXPECT_EQ(EnumToName(TRegistrationExtendedColumnType::rcCPUAffinity), "rcCPUAffinity");
  EXPECT_EQ(EnumCount<TRegistrationError>(), 11u);
  EXPECT_EQ(static_cast<int>(reNoRights), 10);

  TRegistrationExtendedColumn column;
  column.ColumnType = TRegistrationExtendedColumnType::rcRecordingMediaPofile;
  column.Value.ValueType = TRegistrationExtendedColumnValueType::evFloat;
  column.Value.Float = 2.5;
  column.Width = 80;
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(column, p));
  // The column type is written by member name, not by number.
  EXPECT_EQ(p.ReadStringParam("ColumnType"), "rcRecordingMediaPofile");
  TRegistrationExtendedColumn back;
  ASSERT_TRUE(TRecordSerialization::LoadRecordParams(back, p));
  EXPECT_EQ(back.ColumnType, column.ColumnType);
  EXPECT_EQ(back.Value.ValueType, TRegistrationExtendedColumnValueType::evFloat);
  EXPECT_EQ(back.Value.Float, 2.5);
  EXPECT_EQ(back.Width, 80);
}

}  // namespace
}  // namespace roamlens
