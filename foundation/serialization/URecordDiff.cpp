/*
 * Builds the audit text for record differences. AddDifferences compares two entry lists position
 * by position and records each changed field. MakeAuditComplement then passes every recorded
 * difference through an optional callback and appends one line per kept entry via AddDiffValue.
 * The detail helpers turn values into display text.
 */
#include "URecordDiff.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "UFuncoes.h"

namespace roamlens {

const char* const SDiffValueSeparator = ": ";
const char* const SDiffArrow = " -> ";
const char* const SDiffLineBreak = "\r\n";

std::string TRecordDiffDataList::MakeAuditComplement(const TCommParamsDiffCallback& Callback) const {
  std::string text;
  for (const TRecordDiffData& item : *this) {
    std::string name = item.FieldName;
    std::string oldValue = item.OldValue;
    std::string newValue = item.NewValue;
    // The callback gets copies it may rewrite, and it chooses whether to leave the entry out, show
    // only the name, or show the values.
    const int32_t show = Callback ? Callback(name, oldValue, newValue) : DiffShowValues;
    if (show == DiffLeaveOut) continue;
    if (show == DiffShowNameOnly)
      TDiffAnalyserUtils::AddDiffValue(name, oldValue, newValue, text, false);
    else
      TDiffAnalyserUtils::AddDiffValue(name, oldValue, newValue, text, oldValue != newValue);
  }
  return text;
}

void TDiffAnalyserUtils::AddDiffValue(std::string_view Param, std::string_view OldValue, std::string_view NewValue,
                                      std::string& Diff, bool ShowValues) {
  Diff += Param;
  // When both values are empty the line is just the name, with no separator or arrow.
  if (ShowValues && (!OldValue.empty() || !NewValue.empty())) {
    Diff += SDiffValueSeparator;
    Diff += RemoveLineBreaks(OldValue);
    Diff += SDiffArrow;
    Diff += RemoveLineBreaks(NewValue);
  }
  Diff += SDiffLineBreak;
}

namespace record_diff_detail {

std::string IntegerText(int64_t Value) {
  // 24 chars fits the longest int64, "-9223372036854775808" (20 chars), so to_chars cannot fail.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), Value);
  return std::string(buffer, result.ptr);
}

std::string UnsignedText(uint64_t Value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), Value);
  return std::string(buffer, result.ptr);
}

// Fifteen significant digits with the locale's decimal separator.
std::string FloatText(double Value) {
  char buffer[40];
  std::snprintf(buffer, sizeof(buffer), "%.15g", Value);
  std::string text(buffer);
  const char separator = BaseFormatSettings().DecimalSeparator;
  // For example, 2.5 becomes "2,5" when the separator is a comma.
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

// The date, and the time of day unless it is midnight.
std::string DateTimeText(TDateTime Value) {
  std::string text = FormatDateInvariant(Value);
  const TDateTimeParts parts = DecodeDateTime(Value);
  if (parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0 || parts.MilliSecond != 0) {
    text += ' ';
    text += FormatTimeInvariant(Value);
  }
  return text;
}

void AddDifferences(const std::vector<TDiffEntry>& Old, const std::vector<TDiffEntry>& New, TRecordDiffDataList& Diff) {
  // Entries past the end of the shorter list are never compared.
  const size_t count = std::min(Old.size(), New.size());
  for (size_t i = 0; i < count; ++i) {
    const TDiffEntry& a = Old[i];
    const TDiffEntry& b = New[i];
    // The kind is taken from the old entry only.
    switch (a.Kind) {
      case TDiffEntry::TKind::Text:
        if (a.Key != b.Key) Diff.Add(a.Name, a.Shown, b.Shown);
        break;
      case TDiffEntry::TKind::Float:
        if (!(a.Float == b.Float)) Diff.Add(a.Name, a.Shown, b.Shown);  // a NaN always differs
        break;
      case TDiffEntry::TKind::Bytes:
        // Byte values are never shown; the line only says that they changed.
        if (a.Key != b.Key) Diff.Add(a.Name, std::string(), std::string());
        break;
    }
  }
}

}  // namespace record_diff_detail

}  // namespace roamlens
