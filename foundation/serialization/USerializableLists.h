#pragma once
// Lists that travel inside parameter sets: Integer "CO" with the item count and one Bytes parameter
// per item, "REC" followed by its index from 0, each holding the item encoded by the list's item
// codec. A list of records needs nothing more than the record's field table:
//
//   class TSerializableObjectStatusList : public TSerializableSimpleDataList<TSerializableObjectStatusListRecord> {};
//
// A command's field that holds such a list travels as one Bytes parameter (its Serialize).

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "UCommParams.h"
#include "UFuncoes.h"
#include "URecordSerialization.h"
#include "USimpleLists.h"

namespace roamlens {

extern const char* const SListCount;      // "CO"
extern const char* const SListRecord;     // "REC", followed by the index in decimal
extern const char* const SListItemData;   // "Data"
extern const char* const SListItemClassName;  // "ClassName"

// The name of the parameter of the item at Index: "REC0", "REC1", ...
std::string ListRecordName(int32_t Index);

template <class T>
class TSerializableSimpleDataList : public TSimpleDataList<T> {
public:
  using TSimpleDataList<T>::TSimpleDataList;

  // The item codec. For records: the record's own block, field by field; for other item types the
  // default codec writes nothing and reads nothing.
  virtual TBytes ItemToBytes(const T& Item) const {
    if constexpr (serialization_detail::FieldRecord<T>)
      return TRecordSerialization::SerializeRecord(Item);
    else
      return TBytes();
  }
  virtual bool BytesToItem(T& Item, const TBytes& Data) const {
    if constexpr (serialization_detail::FieldRecord<T>)
      return TRecordSerialization::DeserializeRecord(Item, Data);
    else
      return false;
  }

  // Adds "CO" and every "REC" parameter (Params is not cleared first). False on the first failure,
  // keeping what was added before it.
  virtual bool SaveParams(TCommParams& Params) const {
    try {
      Params.CreateIntegerParam(SListCount, this->Count());
      for (int32_t i = 0; i < this->Count(); ++i)
        Params.CreateBytesParam(ListRecordName(i), ItemToBytes(this->GetItem(i)));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Clears the list and reads the announced items back, each through Add (a sorted list places
  // them by its order). False when an announced "REC" is missing, of another kind or does not
  // decode; the items read before it stay. A missing "CO" gives an empty list.
  virtual bool LoadParams(TCommParams& Params) {
    try {
      this->Clear();
      const int32_t count = Params.ReadIntegerParam(SListCount, true, 0);
      for (int32_t i = 0; i < count; ++i) {
        const TBytes data = Params.ReadBytesParam(ListRecordName(i));
        T item{};
        if (!BytesToItem(item, data)) return false;
        this->Add(std::move(item));
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // The block of a new set that SaveParams wrote into (its result is not consulted).
  virtual TBytes Serialize() const { return SaveParamsToBytes(*this); }
  // Decodes Data (bytes that are no block give an empty set, hence an empty list) and reads it.
  virtual bool Deserialize(const TBytes& Data) { return LoadParamsFromBytes(*this, Data); }
};

// Strings, each in a block with one String "Data"; sorted (when sorted) ignoring case under the
// locale's rules.
class TSerializableStringList : public TSerializableSimpleDataList<std::string> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const std::string& Item) const override;
  bool BytesToItem(std::string& Item, const TBytes& Data) const override;

protected:
  int Compare(const std::string& Left, const std::string& Right) const override;
};

// Date-times, each in a block with one DateTime "Data"; values within one millisecond are equal.
class TSerializableDateTimeList : public TSerializableSimpleDataList<TDateTime> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TDateTime& Item) const override;
  bool BytesToItem(TDateTime& Item, const TBytes& Data) const override;

protected:
  int Compare(const TDateTime& Left, const TDateTime& Right) const override;
};

// Objects of several classes derived from T (a TSerializableObject whose items answer ClassName()),
// owned by the list. Each "REC" block holds String "ClassName" and Bytes "Data", the item's own
// Serialize; reading asks CreateItem for an object of the named class.
template <class T>
class TSerializableSimpleObjectOwnerList : public TSimpleObjectOwnerList<T> {
public:
  using TSimpleObjectOwnerList<T>::TSimpleObjectOwnerList;

  // A new, empty object of the named class, or nullptr for a class this list does not know. The
  // default knows T itself (when T can be made).
  virtual std::unique_ptr<T> CreateItem(std::string_view ClassName) const {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      auto item = std::make_unique<T>();
      if (ClassName == item->ClassName()) return item;
    }
    return nullptr;
  }

  virtual bool SaveParams(TCommParams& Params) const {
    try {
      Params.CreateIntegerParam(SListCount, this->Count());
      for (int32_t i = 0; i < this->Count(); ++i) {
        const T& item = *this->Object(i);
        TCommParams block;
        block.CreateStringParam(SListItemClassName, std::string(item.ClassName()));
        block.CreateBytesParam(SListItemData, item.Serialize());
        Params.CreateBytesParam(ListRecordName(i), block.Serialize());
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Clears the list and reads the announced items in order. The first item that is missing, names
  // a class CreateItem does not know or does not read back ends the loading with false; the items
  // before it stay. Nothing is reserved from "CO".
  virtual bool LoadParams(TCommParams& Params) {
    try {
      this->Clear();
      const int32_t count = Params.ReadIntegerParam(SListCount, true, 0);
      for (int32_t i = 0; i < count; ++i) {
        TCommParams block;
        block.Deserialize(Params.ReadBytesParam(ListRecordName(i)));
        std::unique_ptr<T> item = CreateItem(block.ReadStringParam(SListItemClassName));
        if (!item) return false;
        if (!item->Deserialize(block.ReadBytesParam(SListItemData, true))) return false;
        this->Add(std::move(item));
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  virtual TBytes Serialize() const { return SaveParamsToBytes(*this); }
  virtual bool Deserialize(const TBytes& Data) { return LoadParamsFromBytes(*this, Data); }
};

// An object with Serialize and Deserialize (a list, a record with its own block) as one Bytes
// parameter. Reading is optional (a missing parameter reads as the empty block) and answers what
// Deserialize answers. Neither raises: an exception gives false.
template <class T>
bool SaveObjectParam(TCommParams& Params, std::string_view Name, const T& Object) {
  try {
    Params.CreateBytesParam(Name, Object.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
template <class T>
bool LoadObjectParam(TCommParams& Params, std::string_view Name, T& Object) {
  try {
    return Object.Deserialize(Params.ReadBytesParam(Name, true));
  } catch (const std::exception&) {
    return false;
  }
}

// The same for a list that travels compressed: Bytes Name holding CompressBytes of the list's block.
// On reading, a missing parameter, bytes that do not inflate or inflate beyond the cap all give the
// empty block, hence an empty list and true.
template <class List>
bool SaveCompressedList(TCommParams& Params, std::string_view Name, const List& AList) {
  try {
    Params.CreateBytesParam(Name, CompressBytes(AList.Serialize()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
template <class List>
bool LoadCompressedList(TCommParams& Params, std::string_view Name, List& AList) {
  try {
    return AList.Deserialize(DecompressBytes(Params.ReadBytesParam(Name, true)));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace roamlens
