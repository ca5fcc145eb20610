#pragma once
// Field-by-field conversion of records and objects to and from parameter sets: one parameter per
// field, named exactly like the field, its kind chosen by the field's type. The walkers work from
// the field tables of UFieldTable.h; the mapping of types to parameter kinds lives here once.
//
// Writing (reading) by field type:
//   bool, named enumerations     String: the member name, "True"/"False" (optional; an unknown or
//                                empty name leaves the field unchanged)
//   integers of 8 to 32 bits     Integer (required; stored in the field's own width)
//   64-bit integers              Int64 (required)
//   float, double, TDateTime     Double (required)
//   char                         AnsiString of that character (optional)
//   AnsiString                   AnsiString (optional, default empty)
//   std::string                  String (optional, default empty)
//   TBytes                       Bytes (optional, default empty)
//   TStringArray                 Bytes: StringArrayToBytes (optional; a missing one leaves it)
//   TIntegerArray                String: IntegerArrayToText (optional)
//   TEnumSet<E>                  Bytes: the set's storage bytes (optional; empty gives {})
//   TTUID                        String: its 36-character text (optional; parsed without
//                                consulting the result)
//   TLatLngValue                 Single (required)
//   TLatLngValues                Bytes: a block with Single "Lat" and "Lng" (as a nested record)
//   TSerializableStringArray     Bytes: an empty block (it shows no fields); left unchanged
//   TSafeString                  String: in a record the encrypted configuration value, in an
//                                object the plain text (optional); see USafeStringField.h
//   a record with a field table  Bytes: the nested record's own block (optional; its result is
//                                not consulted)
//   objects, in the class walk   Bytes: the object's Serialize() / Deserialize() (optional; the
//                                object must exist: a null std::unique_ptr fails the walk); an
//                                object inside a record is unsupported
//   anything else                unsupported: handed to the TUnsupportedFieldTypeProc when one
//                                is given, otherwise skipped
// Types of other modules join the mapping by specialising TFieldCodec (see below).
//
// The walks never raise: the first exception (a required parameter missing or of another kind,
// a codec failure) ends the walk with false, keeping what was written or read before it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEnumNames.h"
#include "UExceptions.h"
#include "UFieldTable.h"
#include "ULatLng.h"
#include "UStringArrays.h"
#include "UTUID.h"

namespace roamlens {

// Called for each field the walk does not map, on writing and reading alike, with the field's name
// and the parameter set; it may write or read that field's parameters itself.
using TUnsupportedFieldTypeProc = std::function<void(const std::string& FieldName, TCommParams& Params)>;

extern const char* const SBooleanTrue;   // "True"
extern const char* const SBooleanFalse;  // "False"
extern const char* const SFieldHoldsNoObject;

// A record walk maps only values; a class walk also hands held objects to their own Serialize and
// Deserialize.
enum class TFieldWalk : uint8_t { Record, Class };

class TFieldWriter;
class TFieldReader;
struct TSafeString;

// Extension point: a type of another module that travels in its own way specialises this with
//   static constexpr bool Defined = true;
//   static void Write(TFieldWriter& Writer, std::string_view Name, const T& Value);
//   static void Read(TFieldReader& Reader, std::string_view Name, T& Value);
// The specialisation must be visible wherever a field table holding T is walked.
template <class T>
struct TFieldCodec {
  static constexpr bool Defined = false;
};

// A field marked to travel as a Boolean parameter instead of the String "True"/"False"; its
// reader also takes the String form (another member of the product family sends that).
template <class B>
struct TBooleanParamField {
  static_assert(std::is_same_v<std::remove_const_t<B>, bool>);
  B& Value;
};
template <class B>
TBooleanParamField<B> AsBooleanParam(B& Value) {
  return {Value};
}

// A Boolean field that travels as the String "True"/"False" (as every bool field does) but whose
// reader also takes a Boolean parameter; a missing or unreadable one leaves the field unchanged.
template <class B>
struct TTextBooleanField {
  static_assert(std::is_same_v<std::remove_const_t<B>, bool>);
  B& Value;
};
template <class B>
TTextBooleanField<B> AsTextBoolean(B& Value) {
  return {Value};
}

// An object whose public fields the class serializer walks: its own first, then its base's.
// ROAMLENS_CLASS_FIELDS provides the two overrides.
class TFieldTableObject {
public:
  virtual ~TFieldTableObject() = default;
  virtual void WriteFields(TFieldWriter& Writer) const = 0;
  virtual void ReadFields(TFieldReader& Reader) = 0;

  template <class Self, class Visitor>
  static void VisitFields(Self&, Visitor&) {}
};

namespace serialization_detail {

template <class T>
struct IsUniquePtr : std::false_type {
  using element_type = void;
};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {
  using element_type = T;
};

template <class T>
concept HasCustomCodec = TFieldCodec<T>::Defined;

// A record: a field table and no class walk of its own.
template <class T>
concept FieldRecord = !std::is_base_of_v<TFieldTableObject, T> && requires(const T& c, TFieldWriter& w) {
  T::VisitFields(c, w);
};

// An object that travels through its own Serialize and Deserialize.
template <class T>
concept SelfSerializing = requires(const T& c, T& m, const TBytes& b) {
  { c.Serialize() } -> std::convertible_to<TBytes>;
  { m.Deserialize(b) } -> std::same_as<bool>;
};

template <class T>
concept HeldObject = (SelfSerializing<T> && !FieldRecord<T>) ||
                     (IsUniquePtr<T>::value && SelfSerializing<typename IsUniquePtr<T>::element_type>);

template <class T>
inline constexpr bool AlwaysFalse = false;

template <class T>
struct EnumSetTraits : std::false_type {};
template <class E>
struct EnumSetTraits<TEnumSet<E>> : std::true_type {};

}  // namespace serialization_detail

// Record serialization over a record's field table.
class TRecordSerialization {
public:
  // Writes one parameter per field into Params (not cleared first).
  template <class T>
  static bool SaveRecordParams(const T& Record, TCommParams& Params, const TUnsupportedFieldTypeProc& Proc = {});
  // Sets each field from Params.
  template <class T>
  static bool LoadRecordParams(T& Record, TCommParams& Params, const TUnsupportedFieldTypeProc& Proc = {});
  // The block of a new set holding the record's parameters; a failure part way yields the block of
  // what was written before it.
  template <class T>
  static TBytes SerializeRecord(const T& Record, const TUnsupportedFieldTypeProc& Proc = {});
  // Decodes Data (a block that does not decode gives an empty set) and reads the record from it.
  template <class T>
  static bool DeserializeRecord(T& Record, const TBytes& Data, const TUnsupportedFieldTypeProc& Proc = {});

  template <class T>
  static TBytes Serialize(const T& DataRecord, const TUnsupportedFieldTypeProc& Proc = {}) {
    return SerializeRecord(DataRecord, Proc);
  }
  template <class T>
  static bool Deserialize(T& DataRecord, const TBytes& Data, const TUnsupportedFieldTypeProc& Proc = {}) {
    return DeserializeRecord(DataRecord, Data, Proc);
  }
};

// Object serialization over the public fields of the object's actual class.
class TClassSerialization {
public:
  static bool SaveClassParams(const TFieldTableObject& DataClass, TCommParams& Params,
                              const TUnsupportedFieldTypeProc& Proc = {});
  static bool LoadClassParams(TFieldTableObject& DataClass, TCommParams& Params,
                              const TUnsupportedFieldTypeProc& Proc = {});
};

// The Bytes form of anything that saves itself into a parameter set: the block of a new set that
// SaveParams wrote into (its result is not consulted).
template <class T>
TBytes SaveParamsToBytes(const T& Object) {
  TCommParams params;
  Object.SaveParams(params);
  return params.Serialize();
}

// Decodes Data (bytes that are no block give an empty set) and answers LoadParams on the set.
template <class T>
bool LoadParamsFromBytes(T& Object, const TBytes& Data) {
  TCommParams params;
  params.Deserialize(Data);
  return Object.LoadParams(params);
}

// Base of the objects that write and read their own parameters; Serialize and Deserialize give
// them the Bytes form in which they travel as a field of a command.
class TSerializableObject {
public:
  virtual ~TSerializableObject() = default;
  virtual bool SaveParams(TCommParams& Params) const;
  virtual bool LoadParams(TCommParams& Params);
  // The block of a new set that SaveParams wrote into (its result is not consulted).
  virtual TBytes Serialize() const;
  // Decodes Data (not consulting the decoding result) and returns LoadParams on the set.
  virtual bool Deserialize(const TBytes& Data);
};

// The coordinate pair as the nested record it is: Single "Lat" and "Lng". Reading stops at the
// first missing or mistyped value, keeping the values read before it.
TBytes LatLngValuesToBytes(const TLatLngValues& Values);
bool LatLngValuesFromBytes(TLatLngValues& Values, const TBytes& Data);

// Writes the fields of one walk into a parameter set.
class TFieldWriter {
public:
  TFieldWriter(TCommParams& AParams, const TUnsupportedFieldTypeProc& AUnsupported, TFieldWalk AWalk)
      : Params(AParams), Unsupported(AUnsupported), Walk(AWalk) {}

  template <class F>
  void operator()(std::string_view Name, const F& Field);
  template <class B>
  void operator()(std::string_view Name, TBooleanParamField<B> Field) {
    Params.CreateBooleanParam(Name, Field.Value);
  }
  template <class B>
  void operator()(std::string_view Name, TTextBooleanField<B> Field) {
    (*this)(Name, static_cast<const bool&>(Field.Value));
  }

  // Hands an unmapped field to the unsupported-field procedure, when there is one.
  void Skip(std::string_view Name) const {
    if (Unsupported) Unsupported(std::string(Name), Params);
  }

  TCommParams& Params;
  const TUnsupportedFieldTypeProc& Unsupported;
  const TFieldWalk Walk;
};

// Reads the fields of one walk back from a parameter set.
class TFieldReader {
public:
  TFieldReader(TCommParams& AParams, const TUnsupportedFieldTypeProc& AUnsupported, TFieldWalk AWalk)
      : Params(AParams), Unsupported(AUnsupported), Walk(AWalk) {}

  template <class F>
  void operator()(std::string_view Name, F& Field);
  void operator()(std::string_view Name, TBooleanParamField<bool> Field);
  void operator()(std::string_view Name, TTextBooleanField<bool> Field) {
    if (Params.ParamType(Name) == ptBoolean)
      Field.Value = Params.ReadBooleanParam(Name);
    else
      (*this)(Name, Field.Value);
  }

  void Skip(std::string_view Name) const {
    if (Unsupported) Unsupported(std::string(Name), Params);
  }

  TCommParams& Params;
  const TUnsupportedFieldTypeProc& Unsupported;
  const TFieldWalk Walk;
};

template <class F>
void TFieldWriter::operator()(std::string_view Name, const F& Field) {
  using namespace serialization_detail;
  if constexpr (HasCustomCodec<F>) {
    TFieldCodec<F>::Write(*this, Name, Field);
  } else if constexpr (std::is_same_v<F, TSafeString>) {
    static_assert(AlwaysFalse<F>, "walking a TSafeString field needs USafeStringField.h");
  } else if constexpr (std::is_same_v<F, bool>) {
    Params.CreateStringParam(Name, Field ? SBooleanTrue : SBooleanFalse);
  } else if constexpr (std::is_enum_v<F>) {
    static_assert(NamedEnum<F>, "an enumeration field needs a name table (ROAMLENS_ENUM)");
    Params.CreateStringParam(Name, std::string(EnumToName(Field)));
  } else if constexpr (std::is_same_v<F, char>) {
    Params.CreateAnsiStringParam(Name, AnsiString(std::string(1, Field)));
  } else if constexpr (std::is_integral_v<F> && sizeof(F) <= 4) {
    Params.CreateIntegerParam(Name, static_cast<int32_t>(Field));
  } else if constexpr (std::is_integral_v<F> && sizeof(F) == 8) {
    Params.CreateInt64Param(Name, static_cast<int64_t>(Field));
  } else if constexpr (std::is_floating_point_v<F>) {
    Params.CreateDoubleParam(Name, static_cast<double>(Field));
  } else if constexpr (std::is_same_v<F, TDateTime>) {
    Params.CreateDoubleParam(Name, Field.Value());
  } else if constexpr (std::is_same_v<F, AnsiString>) {
    Params.CreateAnsiStringParam(Name, Field);
  } else if constexpr (std::is_same_v<F, std::string>) {
    Params.CreateStringParam(Name, Field);
  } else if constexpr (std::is_same_v<F, TBytes>) {
    Params.CreateBytesParam(Name, Field);
  } else if constexpr (std::is_same_v<F, TStringArray>) {
    Params.CreateBytesParam(Name, StringArrayToBytes(Field));
  } else if constexpr (std::is_same_v<F, TIntegerArray>) {
    Params.CreateStringParam(Name, IntegerArrayToText(Field));
  } else if constexpr (std::is_same_v<F, TTUID>) {
    Params.CreateStringParam(Name, Field.ToString());
  } else if constexpr (std::is_same_v<F, TLatLngValue>) {
    Params.CreateSingleParam(Name, Field.AsSingle());
  } else if constexpr (std::is_same_v<F, TLatLngValues>) {
    Params.CreateBytesParam(Name, LatLngValuesToBytes(Field));
  } else if constexpr (std::is_same_v<F, TSerializableStringArray>) {
    Params.CreateBytesParam(Name, TCommParams().Serialize());
  } else if constexpr (EnumSetTraits<F>::value) {
    const auto& storage = Field.Storage();
    Params.CreateBytesParam(Name, TBytes(storage.begin(), storage.end()));
  } else if constexpr (FieldRecord<F>) {
    Params.CreateBytesParam(Name, TRecordSerialization::SerializeRecord(Field, Unsupported));
  } else if constexpr (HeldObject<F>) {
    if (Walk != TFieldWalk::Class) return Skip(Name);
    if constexpr (IsUniquePtr<F>::value) {
      if (!Field) throw Exception(SFieldHoldsNoObject);
      Params.CreateBytesParam(Name, Field->Serialize());
    } else {
      Params.CreateBytesParam(Name, Field.Serialize());
    }
  } else {
    Skip(Name);
  }
}

template <class F>
void TFieldReader::operator()(std::string_view Name, F& Field) {
  using namespace serialization_detail;
  if constexpr (HasCustomCodec<F>) {
    TFieldCodec<F>::Read(*this, Name, Field);
  } else if constexpr (std::is_same_v<F, TSafeString>) {
    static_assert(AlwaysFalse<F>, "walking a TSafeString field needs USafeStringField.h");
  } else if constexpr (std::is_same_v<F, bool>) {
    const std::string text = Params.ReadStringParam(Name, true);
    if (SameTextNoLocale(text, SBooleanTrue))
      Field = true;
    else if (SameTextNoLocale(text, SBooleanFalse))
      Field = false;
  } else if constexpr (std::is_enum_v<F>) {
    static_assert(NamedEnum<F>, "an enumeration field needs a name table (ROAMLENS_ENUM)");
    EnumFromName(Params.ReadStringParam(Name, true), Field);
  } else if constexpr (std::is_same_v<F, char>) {
    const AnsiString text = Params.ReadAnsiStringParam(Name, true);
    if (!text.empty()) Field = text.bytes[0];
  } else if constexpr (std::is_integral_v<F> && sizeof(F) <= 4) {
    Field = static_cast<F>(Params.ReadIntegerParam(Name));
  } else if constexpr (std::is_integral_v<F> && sizeof(F) == 8) {
    Field = static_cast<F>(Params.ReadInt64Param(Name));
  } else if constexpr (std::is_floating_point_v<F>) {
    Field = static_cast<F>(Params.ReadDoubleParam(Name));
  } else if constexpr (std::is_same_v<F, TDateTime>) {
    Field = TDateTime(Params.ReadDoubleParam(Name));
  } else if constexpr (std::is_same_v<F, AnsiString>) {
    Field = Params.ReadAnsiStringParam(Name, true);
  } else if constexpr (std::is_same_v<F, std::string>) {
    Field = Params.ReadStringParam(Name, true);
  } else if constexpr (std::is_same_v<F, TBytes>) {
    Field = Params.ReadBytesParam(Name, true);
  } else if constexpr (std::is_same_v<F, TStringArray>) {
    StringArrayFromBytes(Field, Params.ReadBytesParam(Name, true));
  } else if constexpr (std::is_same_v<F, TIntegerArray>) {
    TextToIntegerArray(Field, Params.ReadStringParam(Name, true));
  } else if constexpr (std::is_same_v<F, TTUID>) {
    Field.FromString(Params.ReadStringParam(Name, true));
  } else if constexpr (std::is_same_v<F, TLatLngValue>) {
    Field = TLatLngValue(Params.ReadSingleParam(Name));
  } else if constexpr (std::is_same_v<F, TLatLngValues>) {
    LatLngValuesFromBytes(Field, Params.ReadBytesParam(Name, true));
  } else if constexpr (std::is_same_v<F, TSerializableStringArray>) {
    // It shows no fields: nothing to read.
  } else if constexpr (EnumSetTraits<F>::value) {
    Field.SetStorage(Params.ReadBytesParam(Name, true));
  } else if constexpr (FieldRecord<F>) {
    TRecordSerialization::DeserializeRecord(Field, Params.ReadBytesParam(Name, true), Unsupported);
  } else if constexpr (HeldObject<F>) {
    if (Walk != TFieldWalk::Class) return Skip(Name);
    if constexpr (IsUniquePtr<F>::value) {
      if (!Field) throw Exception(SFieldHoldsNoObject);
      Field->Deserialize(Params.ReadBytesParam(Name, true));
    } else {
      Field.Deserialize(Params.ReadBytesParam(Name, true));
    }
  } else {
    Skip(Name);
  }
}

template <class T>
bool TRecordSerialization::SaveRecordParams(const T& Record, TCommParams& Params, const TUnsupportedFieldTypeProc& Proc) {
  static_assert(serialization_detail::FieldRecord<T>, "a record needs a field table (ROAMLENS_FIELDS)");
  try {
    TFieldWriter writer(Params, Proc, TFieldWalk::Record);
    T::VisitFields(Record, writer);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class T>
bool TRecordSerialization::LoadRecordParams(T& Record, TCommParams& Params, const TUnsupportedFieldTypeProc& Proc) {
  static_assert(serialization_detail::FieldRecord<T>, "a record needs a field table (ROAMLENS_FIELDS)");
  try {
    TFieldReader reader(Params, Proc, TFieldWalk::Record);
    T::VisitFields(Record, reader);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class T>
TBytes TRecordSerialization::SerializeRecord(const T& Record, const TUnsupportedFieldTypeProc& Proc) {
  TCommParams params;
  SaveRecordParams(Record, params, Proc);
  return params.Serialize();
}

template <class T>
bool TRecordSerialization::DeserializeRecord(T& Record, const TBytes& Data, const TUnsupportedFieldTypeProc& Proc) {
  TCommParams params;
  params.Deserialize(Data);
  return LoadRecordParams(Record, params, Proc);
}

}  // namespace roamlens
