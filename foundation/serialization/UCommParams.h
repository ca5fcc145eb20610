#pragma once
// Parameter blocks: the ordered, typed name/value sets that every protocol command and record
// serializer carries, and their versioned little-endian binary form (a wire format).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UBaseTypes.h"
#include "UExceptions.h"

namespace roamlens {

// The kind of a parameter; its ordinal is the type code on the wire.
enum TCommParamType : uint8_t {
  ptInvalid = 0,  // never on the wire: the answer for a missing parameter
  ptInteger = 1,
  ptCardinal = 2,
  ptInt64 = 3,
  ptDouble = 4,
  ptDateTime = 5,
  ptBoolean = 6,
  ptAnsiString = 7,
  ptString = 8,
  ptBytes = 9,
  ptSingle = 10,
};

// Member names of TCommParamType, indexed by ordinal.
extern const char* const CommParamTypeNames[11];

ROAMLENS_DECLARE_EXCEPTION(EParamNotFound, Exception);
ROAMLENS_DECLARE_EXCEPTION(EInvalidParamType, Exception);
// Raised by a lookup in a set that holds two parameters whose names compare equal.
ROAMLENS_DECLARE_EXCEPTION(EDuplicateParamName, Exception);

extern const char* const SParamNotFound;       // "Parameter not found"
extern const char* const SInvalidParamType;    // "Invalid parameter type"
extern const char* const SDuplicatesNotAllowed;  // "Duplicates not allowed"

// One named parameter; the subclasses add the value of their kind.
class TCommParam {
public:
  // Longest name in UTF-16 code units; a longer one is cut.
  static constexpr size_t MaxNameLength = 255;

  explicit TCommParam(std::string_view name);
  virtual ~TCommParam() = default;
  TCommParam(const TCommParam&) = delete;
  TCommParam& operator=(const TCommParam&) = delete;

  const std::string& Name() const { return FName; }

  virtual TCommParamType ParamType() const { return ptInvalid; }
  // The number of value bytes on the wire.
  virtual size_t DataSize() const { return 0; }
  // Copies exactly DataSize() bytes to dest; false when len is smaller.
  virtual bool WriteData(uint8_t* dest, size_t len) const;
  // Takes the value from the len bytes at source; false when they cannot hold one.
  virtual bool ReadData(const uint8_t* source, size_t len);

private:
  std::string FName;  // UTF-8
};

// A parameter whose value is a fixed-size little-endian number (or IEEE float).
template <typename T, TCommParamType Kind>
class TCommParamFixed : public TCommParam {
public:
  using ValueType = T;
  explicit TCommParamFixed(std::string_view name, T data = T()) : TCommParam(name), FData(data) {}

  T Data() const { return FData; }
  void SetData(T data) { FData = data; }

  TCommParamType ParamType() const override { return Kind; }
  size_t DataSize() const override { return sizeof(T); }
  bool WriteData(uint8_t* dest, size_t len) const override;
  bool ReadData(const uint8_t* source, size_t len) override;

private:
  T FData;
};

using TCommParamInteger = TCommParamFixed<int32_t, ptInteger>;
using TCommParamCardinal = TCommParamFixed<uint32_t, ptCardinal>;
using TCommParamInt64 = TCommParamFixed<int64_t, ptInt64>;
using TCommParamSingle = TCommParamFixed<float, ptSingle>;
using TCommParamDouble = TCommParamFixed<double, ptDouble>;

extern template class TCommParamFixed<int32_t, ptInteger>;
extern template class TCommParamFixed<uint32_t, ptCardinal>;
extern template class TCommParamFixed<int64_t, ptInt64>;
extern template class TCommParamFixed<float, ptSingle>;
extern template class TCommParamFixed<double, ptDouble>;

// Days since 1899-12-30 as a little-endian binary64.
class TCommParamDateTime : public TCommParam {
public:
  using ValueType = TDateTime;
  explicit TCommParamDateTime(std::string_view name, TDateTime data = TDateTime()) : TCommParam(name), FData(data) {}
  TDateTime Data() const { return FData; }
  TCommParamType ParamType() const override { return ptDateTime; }
  size_t DataSize() const override { return 8; }
  bool WriteData(uint8_t* dest, size_t len) const override;
  bool ReadData(const uint8_t* source, size_t len) override;

private:
  TDateTime FData;
};

// One byte: 1 is true; every other value reads as false.
class TCommParamBoolean : public TCommParam {
public:
  using ValueType = bool;
  explicit TCommParamBoolean(std::string_view name, bool data = false) : TCommParam(name), FData(data) {}
  bool Data() const { return FData; }
  TCommParamType ParamType() const override { return ptBoolean; }
  size_t DataSize() const override { return 1; }
  bool WriteData(uint8_t* dest, size_t len) const override;
  bool ReadData(const uint8_t* source, size_t len) override;

private:
  bool FData;
};

// Single-byte (Windows-1252) text as stored, no terminator.
class TCommParamAnsiString : public TCommParam {
public:
  using ValueType = AnsiString;
  explicit TCommParamAnsiString(std::string_view name, AnsiString data = AnsiString())
      : TCommParam(name), FData(std::move(data)) {}
  const AnsiString& Data() const { return FData; }
  TCommParamType ParamType() const override { return ptAnsiString; }
  size_t DataSize() const override { return FData.bytes.size(); }
  bool WriteData(uint8_t* dest, size_t len) const override;
  bool ReadData(const uint8_t* source, size_t len) override;

private:
  AnsiString FData;
};

// UTF-8 text, no terminator, no byte-order mark. The wire form is kept beside the text, so that a
// received value is sent on byte for byte; the text itself has malformed sequences replaced.
class TCommParamString : public TCommParam {
public:
  using ValueType = std::string;
  explicit TCommParamString(std::string_view name, std::string data = std::string());
  const std::string& Data() const { return FData; }
  TCommParamType ParamType() const override { return ptString; }
  size_t DataSize() const override { return FUtf8.size(); }
  bool WriteData(uint8_t* dest, size_t len) const override;
  bool ReadData(const uint8_t* source, size_t len) override;

private:
  std::string FData;
  std::string FUtf8;
};

// Raw bytes as they are.
class TCommParamBytes : public TCommParam {
public:
  using ValueType = TBytes;
  explicit TCommParamBytes(std::string_view name, TBytes data = TBytes()) : TCommParam(name), FData(std::move(data)) {}
  const TBytes& Data() const { return FData; }
  TCommParamType ParamType() const override { return ptBytes; }
  size_t DataSize() const override { return FData.size(); }
  bool WriteData(uint8_t* dest, size_t len) const override;
  bool ReadData(const uint8_t* source, size_t len) override;

private:
  TBytes FData;
};

// Name -> parameter, names equal when they differ only in the case of A-Z. Does not own.
class TCommParamsDictionary {
public:
  // False when a name that compares equal is already present (nothing is added then).
  bool TryAdd(TCommParam* param);
  TCommParam* Find(std::string_view name) const;
  void Clear() { FMap.clear(); }

private:
  struct Hash {
    size_t operator()(std::string_view s) const;
  };
  struct Equal {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // Keys view the names of the parameters, which outlive their entries.
  std::unordered_map<std::string_view, TCommParam*, Hash, Equal> FMap;
};

// An ordered set of named, typed parameters with its binary block. Used by one thread at a time.
class TCommParams {
public:
  static constexpr uint8_t BlockVersion = 1;
  static constexpr size_t BlockHeaderSize = 5;

  TCommParams() = default;
  ~TCommParams() = default;
  TCommParams(const TCommParams&) = delete;
  TCommParams& operator=(const TCommParams&) = delete;

  size_t Count() const { return FParamList.size(); }
  // The parameters in the order they were added.
  const TCommParam& Param(size_t index) const { return *FParamList.at(index); }
  void ClearParams();

  // Lookups raise EDuplicateParamName while the set holds two names that compare equal.
  bool ParamExists(std::string_view name);
  TCommParamType ParamType(std::string_view name);

  // Each appends a new parameter, whether or not one of that name exists.
  void CreateIntegerParam(std::string_view name, int32_t value);
  void CreateCardinalParam(std::string_view name, uint32_t value);
  void CreateInt64Param(std::string_view name, int64_t value);
  void CreateSingleParam(std::string_view name, float value);
  void CreateDoubleParam(std::string_view name, double value);
  void CreateDateTimeParam(std::string_view name, TDateTime value);
  void CreateBooleanParam(std::string_view name, bool value);
  void CreateAnsiStringParam(std::string_view name, AnsiString value);
  void CreateStringParam(std::string_view name, std::string value);
  void CreateBytesParam(std::string_view name, TBytes value);

  // The value of the named parameter of exactly this kind. Raise EParamNotFound or
  // EInvalidParamType; with useDefaultOnException they return defaultValue instead (for every
  // failure of the lookup).
  int32_t ReadIntegerParam(std::string_view name, bool useDefaultOnException = false, int32_t defaultValue = 0);
  uint32_t ReadCardinalParam(std::string_view name, bool useDefaultOnException = false, uint32_t defaultValue = 0);
  int64_t ReadInt64Param(std::string_view name, bool useDefaultOnException = false, int64_t defaultValue = 0);
  float ReadSingleParam(std::string_view name, bool useDefaultOnException = false, float defaultValue = 0);
  double ReadDoubleParam(std::string_view name, bool useDefaultOnException = false, double defaultValue = 0);
  TDateTime ReadDateTimeParam(std::string_view name, bool useDefaultOnException = false,
                              TDateTime defaultValue = TDateTime());
  bool ReadBooleanParam(std::string_view name, bool useDefaultOnException = false, bool defaultValue = false);
  AnsiString ReadAnsiStringParam(std::string_view name, bool useDefaultOnException = false,
                                 const AnsiString& defaultValue = AnsiString());
  std::string ReadStringParam(std::string_view name, bool useDefaultOnException = false,
                              std::string_view defaultValue = {});
  TBytes ReadBytesParam(std::string_view name, bool useDefaultOnException = false,
                        const TBytes& defaultValue = TBytes());

  // The block; built once and kept until the set changes. Valid until the next change.
  const TBytes& Serialize();
  // Replaces the contents with the parameters of a block. False (and an empty set) for a damaged,
  // truncated or foreign block; bytes after the last counted parameter that form no complete
  // parameter are ignored.
  bool Deserialize(const uint8_t* data, size_t len);
  bool Deserialize(const TBytes& data) { return Deserialize(data.data(), data.size()); }

  // Joins a serializer prefix to a field name; a dot only in dotted sets (none in this system).
  void DottedParamPrefix(std::string& prefix) const;

private:
  void Append(std::unique_ptr<TCommParam> param);
  TCommParam* FindParam(std::string_view name);
  // The named parameter of exactly `Kind`; raises EParamNotFound / EInvalidParamType.
  template <typename P>
  const P& Get(std::string_view name, TCommParamType kind);
  template <typename P, typename V>
  V Read(std::string_view name, TCommParamType kind, bool useDefaultOnException, V defaultValue);

  std::vector<std::unique_ptr<TCommParam>> FParamList;
  TCommParamsDictionary FIndex;
  bool FIndexValid = true;
  TBytes FBlock;
  bool FDottedParams = false;
};

}  // namespace roamlens
