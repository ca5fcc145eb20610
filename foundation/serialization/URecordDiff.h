#pragma once
// Record differences: two versions of a record compared field by field over its field table, and
// the audit text made of the differing fields ("Name: old -> new" lines).

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "UBaseTypes.h"
#include "URecordSerialization.h"
#include "USimpleLists.h"

namespace roamlens {

// One differing field.
struct TRecordDiffData {
  std::string FieldName;
  std::string OldValue;
  std::string NewValue;

  TRecordDiffData() = default;
  TRecordDiffData(std::string AFieldName, std::string AOldValue, std::string ANewValue)
      : FieldName(std::move(AFieldName)), OldValue(std::move(AOldValue)), NewValue(std::move(ANewValue)) {}
};

// Receives copies of a field's name and values (it may change them) and answers how the field shows
// in the audit text.
using TCommParamsDiffCallback = std::function<int32_t(std::string& FieldName, std::string& OldValue, std::string& NewValue)>;
constexpr int32_t DiffShowValues = 0;   // the line with its values (when they differ)
constexpr int32_t DiffShowNameOnly = 1;  // the field's name without values
constexpr int32_t DiffLeaveOut = 2;      // no line

extern const char* const SDiffValueSeparator;  // ": "
extern const char* const SDiffArrow;           // " -> "
extern const char* const SDiffLineBreak;       // CR LF

// The differing fields in the order they were found (unsorted).
class TRecordDiffDataList : public TSimpleDataList<TRecordDiffData> {
public:
  using TSimpleDataList<TRecordDiffData>::Add;
  void Add(std::string FieldName, std::string OldValue, std::string NewValue) {
    Add(TRecordDiffData(std::move(FieldName), std::move(OldValue), std::move(NewValue)));
  }

  // One audit line per item, as the callback decides (every line shown with its values without
  // one).
  std::string MakeAuditComplement(const TCommParamsDiffCallback& Callback = {}) const;
};

class TDiffAnalyserUtils {
public:
  // Appends Param + ": " + old + " -> " + new + CR LF when ShowValues and either value is not
  // empty (line breaks inside the values become blanks); otherwise Param + CR LF.
  static void AddDiffValue(std::string_view Param, std::string_view OldValue, std::string_view NewValue,
                           std::string& Diff, bool ShowValues);
};

namespace record_diff_detail {

// One compared field, flattened: nested records contribute their fields under "Outer.Inner".
struct TDiffEntry {
  enum class TKind : uint8_t { Text, Float, Bytes };
  std::string Name;
  TKind Kind = TKind::Text;
  std::string Key;    // what is compared (Text, Bytes)
  double Float = 0;   // what is compared (Float)
  std::string Shown;  // the value in the audit text
};

std::string IntegerText(int64_t Value);
std::string UnsignedText(uint64_t Value);
std::string FloatText(double Value);
std::string DateTimeText(TDateTime Value);

// Collects the comparable fields of one record.
class TDiffCollector {
public:
  TDiffCollector(std::vector<TDiffEntry>& AEntries, std::string APrefix)
      : Entries(AEntries), Prefix(std::move(APrefix)) {}

  template <class F>
  void operator()(std::string_view Name, const F& Field) {
    using namespace serialization_detail;
    if constexpr (std::is_same_v<F, bool>) {
      const std::string name = Field ? SBooleanTrue : SBooleanFalse;
      AddText(Name, name, name);
    } else if constexpr (std::is_enum_v<F>) {
      const std::string name(EnumToName(Field));
      AddText(Name, name, name);
    } else if constexpr (std::is_same_v<F, char>) {
      AddText(Name, std::string(1, Field), std::string(1, Field));
    } else if constexpr (std::is_integral_v<F> && sizeof(F) <= 4) {
      const std::string shown = std::is_signed_v<F> ? IntegerText(Field) : UnsignedText(Field);
      AddText(Name, IntegerText(static_cast<int32_t>(Field)), shown);
    } else if constexpr (std::is_integral_v<F>) {
      const std::string shown = std::is_signed_v<F> ? IntegerText(Field) : UnsignedText(Field);
      AddText(Name, shown, shown);
    } else if constexpr (std::is_floating_point_v<F>) {
      AddFloat(Name, static_cast<double>(Field), FloatText(static_cast<double>(Field)));
    } else if constexpr (std::is_same_v<F, TDateTime>) {
      AddFloat(Name, Field.Value(), DateTimeText(Field));
    } else if constexpr (std::is_same_v<F, std::string>) {
      AddText(Name, Field, Field);
    } else if constexpr (std::is_same_v<F, AnsiString>) {
      AddText(Name, Field.bytes, AnsiToUtf8(Field));
    } else if constexpr (std::is_same_v<F, TTUID>) {
      const std::string text = Field.ToString();
      AddText(Name, text, text);
    } else if constexpr (std::is_same_v<F, TBytes>) {
      Entries.push_back({Prefix + std::string(Name), TDiffEntry::TKind::Bytes, std::string(Field.begin(), Field.end()), 0, {}});
    } else if constexpr (FieldRecord<F>) {
      TDiffCollector nested(Entries, Prefix + std::string(Name) + ".");
      F::VisitFields(Field, nested);
    }
    // Records without a field table (coordinates, secrets, hidden string arrays), sets, other
    // arrays and objects are not compared.
  }

  template <class B>
  void operator()(std::string_view Name, TBooleanParamField<B> Field) {
    (*this)(Name, static_cast<const bool&>(Field.Value));
  }

private:
  void AddText(std::string_view Name, std::string Key, std::string Shown) {
    Entries.push_back({Prefix + std::string(Name), TDiffEntry::TKind::Text, std::move(Key), 0, std::move(Shown)});
  }
  void AddFloat(std::string_view Name, double Value, std::string Shown) {
    Entries.push_back({Prefix + std::string(Name), TDiffEntry::TKind::Float, {}, Value, std::move(Shown)});
  }

  std::vector<TDiffEntry>& Entries;
  std::string Prefix;
};

// Adds an item for every entry that differs between the two flattenings.
void AddDifferences(const std::vector<TDiffEntry>& Old, const std::vector<TDiffEntry>& New, TRecordDiffDataList& Diff);

}  // namespace record_diff_detail

class TRecordDiffAnalyser {
public:
  // Adds one item to Diff (named RecordNamePrefix + field name) for every field that differs; true
  // when Diff holds at least one item afterwards, counting items it held before. Never raises.
  template <class T>
  static bool AnalyseDiff(const T& OldRecord, const T& NewRecord, TRecordDiffDataList& Diff,
                          std::string_view RecordNamePrefix = {}) {
    static_assert(serialization_detail::FieldRecord<T>, "a record needs a field table (ROAMLENS_FIELDS)");
    try {
      std::vector<record_diff_detail::TDiffEntry> oldEntries, newEntries;
      record_diff_detail::TDiffCollector oldCollector(oldEntries, std::string(RecordNamePrefix));
      record_diff_detail::TDiffCollector newCollector(newEntries, std::string(RecordNamePrefix));
      T::VisitFields(OldRecord, oldCollector);
      T::VisitFields(NewRecord, newCollector);
      record_diff_detail::AddDifferences(oldEntries, newEntries, Diff);
    } catch (const std::exception&) {
      // The items already added stay.
    }
    return Diff.Count() > 0;
  }
};

}  // namespace roamlens
