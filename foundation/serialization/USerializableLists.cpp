/*
 * Defines the parameter names shared by the serializable lists, builds each item's "REC<index>"
 * name, and supplies the item codecs and orderings for string and date-time lists. Each item is
 * wrapped in its own parameter block holding a single "Data" parameter, and reading that parameter
 * back answers false instead of raising when it cannot be read.
 */
#include "USerializableLists.h"

#include <charconv>

namespace roamlens {

const char* const SListCount = "CO";
const char* const SListRecord = "REC";
const char* const SListItemData = "Data";
const char* const SListItemClassName = "ClassName";

std::string ListRecordName(int32_t Index) {
  // Twelve characters hold any int32_t in decimal, sign included ("-2147483648" is 11), so
  // to_chars always fits; Index 7 gives "REC7".
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof(digits), Index);
  return SListRecord + std::string(digits, result.ptr);
}

TBytes TSerializableStringList::ItemToBytes(const std::string& Item) const {
  TCommParams params;
  params.CreateStringParam(SListItemData, Item);
  return params.Serialize();
}

bool TSerializableStringList::BytesToItem(std::string& Item, const TBytes& Data) const {
  TCommParams params;
  params.Deserialize(Data);
  try {
    Item = params.ReadStringParam(SListItemData);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TSerializableStringList::Compare(const std::string& Left, const std::string& Right) const {
  return AnsiCompareText(Left, Right);
}

TBytes TSerializableDateTimeList::ItemToBytes(const TDateTime& Item) const {
  TCommParams params;
  params.CreateDateTimeParam(SListItemData, Item);
  return params.Serialize();
}

bool TSerializableDateTimeList::BytesToItem(TDateTime& Item, const TBytes& Data) const {
  TCommParams params;
  params.Deserialize(Data);
  try {
    Item = params.ReadDateTimeParam(SListItemData);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TSerializableDateTimeList::Compare(const TDateTime& Left, const TDateTime& Right) const {
  // Value counts days, so 1/MSecsPerDay of it is one millisecond; values closer than that compare
  // equal, others order by value.
  constexpr double oneMillisecond = 1.0 / TDateTime::MSecsPerDay;
  if (std::fabs(Left.Value() - Right.Value()) < oneMillisecond) return 0;
  return Left.Value() < Right.Value() ? -1 : 1;
}

}  // namespace roamlens
