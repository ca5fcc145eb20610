/*
 * Packs named, typed values into a versioned little-endian byte block and rebuilds them from one.
 * Each TCommParam kind copies its value into or out of a buffer through WriteData and ReadData.
 * TCommParams owns the parameters in the order they were added and keeps two caches: a lazily
 * built name index that ignores letter case, and the last serialized block. Append and ClearParams
 * drop both caches. Serialize writes a header (a version byte, then a 32-bit count at offset 1)
 * and then, for each parameter, a name-length byte, the name bytes, a type code byte, a 32-bit
 * data length and the data. Deserialize walks that layout and accepts it only when the number of
 * entries read equals the count.
 */
#include "UCommParams.h"

#include <bit>
#include <cstring>
#include <limits>

#include "UFuncoes.h"
#include "UText.h"

namespace roamlens {

// The block is little-endian and the value types are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little, "parameter blocks assume a little-endian host");

const char* const CommParamTypeNames[11] = {
    "ptInvalid", "ptInteger", "ptCardinal", "ptInt64",  "ptDouble", "ptDateTime",
    "ptBoolean", "ptAnsiString", "ptString", "ptBytes", "ptSingle",
};

// These messages travel with the exceptions that FindParam and Get throw.
const char* const SParamNotFound = "Parameter not found";
const char* const SInvalidParamType = "Invalid parameter type";
const char* const SDuplicatesNotAllowed = "Duplicates not allowed";

namespace {

// memcpy lets p be unaligned; the value comes out little-endian only because the static_assert
// above requires a little-endian host.
uint32_t ReadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteLE32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Text that is malformed UTF-8 has each bad sequence replaced, as the conversion to UTF-16 does.
std::string WellFormedUtf8(std::string_view bytes) {
  // A decoded U+FFFD counts as a bad sequence unless it is exactly the three bytes EF BF BD that
  // encode U+FFFD itself. If NextCodePoint answers U+FFFD for "a\xFF", that text is sent through
  // the UTF-16 round trip, while "a\xEF\xBF\xBD" passes unchanged.
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t next = pos;
    if (NextCodePoint(bytes, next) == 0xFFFD && !(next - pos == 3 && bytes.substr(pos, 3) == "\xEF\xBF\xBD"))
      return Utf16ToUtf8(Utf8ToUtf16(bytes));
    pos = next;
  }
  // Reached only when no bad sequence was found, so clean text skips both conversions.
  return std::string(bytes);
}

// Builds an empty parameter for a type code taken from a block; any code not listed gives nullptr,
// and Deserialize stops there.
std::unique_ptr<TCommParam> NewParamOfKind(uint8_t code, std::string_view name) {
  switch (code) {
    case ptInteger: return std::make_unique<TCommParamInteger>(name);
    case ptCardinal: return std::make_unique<TCommParamCardinal>(name);
    case ptInt64: return std::make_unique<TCommParamInt64>(name);
    case ptDouble: return std::make_unique<TCommParamDouble>(name);
    case ptDateTime: return std::make_unique<TCommParamDateTime>(name);
    case ptBoolean: return std::make_unique<TCommParamBoolean>(name);
    case ptAnsiString: return std::make_unique<TCommParamAnsiString>(name);
    case ptString: return std::make_unique<TCommParamString>(name);
    case ptBytes: return std::make_unique<TCommParamBytes>(name);
    case ptSingle: return std::make_unique<TCommParamSingle>(name);
    default: return nullptr;
  }
}

}  // namespace

// ---- parameters ----

TCommParam::TCommParam(std::string_view name) : FName(Utf16Prefix(name, MaxNameLength)) {}

// The base kind's copies always fail; in Deserialize a false ReadData ends the walk.
bool TCommParam::WriteData(uint8_t*, size_t) const { return false; }

bool TCommParam::ReadData(const uint8_t*, size_t) { return false; }

template <typename T, TCommParamType Kind>
bool TCommParamFixed<T, Kind>::WriteData(uint8_t* dest, size_t len) const {
  // len is the room left in dest; with fewer than sizeof(T) bytes the call fails rather than write
  // part of the value.
  if (len < sizeof(T)) return false;
  std::memcpy(dest, &FData, sizeof(T));
  return true;
}

template <typename T, TCommParamType Kind>
bool TCommParamFixed<T, Kind>::ReadData(const uint8_t* source, size_t len) {
  if (len < sizeof(T)) return false;
  std::memcpy(&FData, source, sizeof(T));
  return true;
}

// The template members are defined only in this file, so these explicit instantiations are the
// fixed kinds other files can link against.
template class TCommParamFixed<int32_t, ptInteger>;
template class TCommParamFixed<uint32_t, ptCardinal>;
template class TCommParamFixed<int64_t, ptInt64>;
template class TCommParamFixed<float, ptSingle>;
template class TCommParamFixed<double, ptDouble>;

// A TDateTime is stored as the 8 bytes of its double value.
bool TCommParamDateTime::WriteData(uint8_t* dest, size_t len) const {
  if (len < 8) return false;
  const double v = FData.Value();
  std::memcpy(dest, &v, 8);
  return true;
}

bool TCommParamDateTime::ReadData(const uint8_t* source, size_t len) {
  if (len < 8) return false;
  double v;
  std::memcpy(&v, source, 8);
  FData = TDateTime(v);
  return true;
}

bool TCommParamBoolean::WriteData(uint8_t* dest, size_t len) const {
  if (len < 1) return false;
  dest[0] = FData ? 1 : 0;
  return true;
}

bool TCommParamBoolean::ReadData(const uint8_t* source, size_t len) {
  if (len < 1) return false;
  // Only a byte equal to 1 reads as true; 0, 2 and 255 all read as false.
  FData = source[0] == 1;
  return true;
}

// Only the raw bytes are written, with no terminator, because the entry's length field carries the
// size.
bool TCommParamAnsiString::WriteData(uint8_t* dest, size_t len) const {
  if (len < FData.bytes.size()) return false;
  if (!FData.bytes.empty()) std::memcpy(dest, FData.bytes.data(), FData.bytes.size());
  return true;
}

// Takes all len bytes, so any length succeeds, zero included.
bool TCommParamAnsiString::ReadData(const uint8_t* source, size_t len) {
  FData.bytes.assign(reinterpret_cast<const char*>(source), len);
  return true;
}

// FData holds the repaired text and FUtf8 holds the bytes that get written. After construction
// both hold the repaired text. After ReadData, FUtf8 keeps the raw bytes received, so a string
// read from a block is written back byte for byte.
TCommParamString::TCommParamString(std::string_view name, std::string data)
    : TCommParam(name), FData(WellFormedUtf8(data)), FUtf8(FData) {}

bool TCommParamString::WriteData(uint8_t* dest, size_t len) const {
  if (len < FUtf8.size()) return false;
  if (!FUtf8.empty()) std::memcpy(dest, FUtf8.data(), FUtf8.size());
  return true;
}

bool TCommParamString::ReadData(const uint8_t* source, size_t len) {
  FUtf8.assign(reinterpret_cast<const char*>(source), len);
  FData = WellFormedUtf8(FUtf8);
  return true;
}

bool TCommParamBytes::WriteData(uint8_t* dest, size_t len) const {
  if (len < FData.size()) return false;
  if (!FData.empty()) std::memcpy(dest, FData.data(), FData.size());
  return true;
}

bool TCommParamBytes::ReadData(const uint8_t* source, size_t len) {
  FData.assign(source, source + len);
  return true;
}

// ---- dictionary ----

size_t TCommParamsDictionary::Hash::operator()(std::string_view s) const {
  // Hash and Equal both ignore letter case, so "Port" and "PORT" are the same key.
  return static_cast<uint32_t>(HashTextNoCase(s));
}

bool TCommParamsDictionary::Equal::operator()(std::string_view a, std::string_view b) const {
  return SameTextNoLocale(a, b);
}

bool TCommParamsDictionary::TryAdd(TCommParam* param) {
  // The key is a view of the parameter's own name, so the index must be emptied before the
  // parameters it points to are freed; emplace refuses a name already present and answers false.
  return FMap.emplace(std::string_view(param->Name()), param).second;
}

TCommParam* TCommParamsDictionary::Find(std::string_view name) const {
  const auto it = FMap.find(name);
  return it == FMap.end() ? nullptr : it->second;
}

// ---- the set ----

void TCommParams::ClearParams() {
  // The index goes first because its keys and values point into the parameters freed on the next
  // line.
  FIndex.Clear();
  FParamList.clear();
  FBlock.clear();
  FIndexValid = false;
}

// Duplicate names are not checked here; dropping the caches makes the next FindParam or Serialize
// rebuild them.
void TCommParams::Append(std::unique_ptr<TCommParam> param) {
  FParamList.push_back(std::move(param));
  FIndexValid = false;
  FBlock.clear();
}

TCommParam* TCommParams::FindParam(std::string_view name) {
  // A duplicate name, ignoring case, empties the index and throws while FIndexValid stays false,
  // so each later lookup rebuilds the index and throws again while the duplicate remains.
  if (!FIndexValid) {
    FIndex.Clear();
    for (const auto& p : FParamList) {
      if (!FIndex.TryAdd(p.get())) {
        FIndex.Clear();
        throw EDuplicateParamName(SDuplicatesNotAllowed);
      }
    }
    FIndexValid = true;
  }
  return FIndex.Find(name);
}

bool TCommParams::ParamExists(std::string_view name) { return FindParam(name) != nullptr; }

TCommParamType TCommParams::ParamType(std::string_view name) {
  const TCommParam* p = FindParam(name);
  return p ? p->ParamType() : ptInvalid;
}

void TCommParams::CreateIntegerParam(std::string_view name, int32_t value) {
  Append(std::make_unique<TCommParamInteger>(name, value));
}
void TCommParams::CreateCardinalParam(std::string_view name, uint32_t value) {
  Append(std::make_unique<TCommParamCardinal>(name, value));
}
void TCommParams::CreateInt64Param(std::string_view name, int64_t value) {
  Append(std::make_unique<TCommParamInt64>(name, value));
}
void TCommParams::CreateSingleParam(std::string_view name, float value) {
  Append(std::make_unique<TCommParamSingle>(name, value));
}
void TCommParams::CreateDoubleParam(std::string_view name, double value) {
  Append(std::make_unique<TCommParamDouble>(name, value));
}
void TCommParams::CreateDateTimeParam(std::string_view name, TDateTime value) {
  Append(std::make_unique<TCommParamDateTime>(name, value));
}
void TCommParams::CreateBooleanParam(std::string_view name, bool value) {
  Append(std::make_unique<TCommParamBoolean>(name, value));
}
void TCommParams::CreateAnsiStringParam(std::string_view name, AnsiString value) {
  Append(std::make_unique<TCommParamAnsiString>(name, std::move(value)));
}
void TCommParams::CreateStringParam(std::string_view name, std::string value) {
  Append(std::make_unique<TCommParamString>(name, std::move(value)));
}
void TCommParams::CreateBytesParam(std::string_view name, TBytes value) {
  Append(std::make_unique<TCommParamBytes>(name, std::move(value)));
}

template <typename P>
const P& TCommParams::Get(std::string_view name, TCommParamType kind) {
  const TCommParam* p = FindParam(name);
  if (!p) throw EParamNotFound(SParamNotFound);
  if (p->ParamType() != kind) throw EInvalidParamType(SInvalidParamType);
  return static_cast<const P&>(*p);
}

template <typename P, typename V>
V TCommParams::Read(std::string_view name, TCommParamType kind, bool useDefaultOnException, V defaultValue) {
  // An Exception from the lookup gives defaultValue when useDefaultOnException is set and is
  // rethrown otherwise.
  try {
    return V(Get<P>(name, kind).Data());
  } catch (const Exception&) {
    if (useDefaultOnException) return defaultValue;
    throw;
  }
}

int32_t TCommParams::ReadIntegerParam(std::string_view name, bool useDefaultOnException, int32_t defaultValue) {
  return Read<TCommParamInteger>(name, ptInteger, useDefaultOnException, defaultValue);
}
uint32_t TCommParams::ReadCardinalParam(std::string_view name, bool useDefaultOnException, uint32_t defaultValue) {
  return Read<TCommParamCardinal>(name, ptCardinal, useDefaultOnException, defaultValue);
}
int64_t TCommParams::ReadInt64Param(std::string_view name, bool useDefaultOnException, int64_t defaultValue) {
  return Read<TCommParamInt64>(name, ptInt64, useDefaultOnException, defaultValue);
}
float TCommParams::ReadSingleParam(std::string_view name, bool useDefaultOnException, float defaultValue) {
  return Read<TCommParamSingle>(name, ptSingle, useDefaultOnException, defaultValue);
}
double TCommParams::ReadDoubleParam(std::string_view name, bool useDefaultOnException, double defaultValue) {
  return Read<TCommParamDouble>(name, ptDouble, useDefaultOnException, defaultValue);
}
TDateTime TCommParams::ReadDateTimeParam(std::string_view name, bool useDefaultOnException, TDateTime defaultValue) {
  return Read<TCommParamDateTime>(name, ptDateTime, useDefaultOnException, defaultValue);
}
bool TCommParams::ReadBooleanParam(std::string_view name, bool useDefaultOnException, bool defaultValue) {
  return Read<TCommParamBoolean>(name, ptBoolean, useDefaultOnException, defaultValue);
}
AnsiString TCommParams::ReadAnsiStringParam(std::string_view name, bool useDefaultOnException,
                                            const AnsiString& defaultValue) {
  return Read<TCommParamAnsiString>(name, ptAnsiString, useDefaultOnException, defaultValue);
}
std::string TCommParams::ReadStringParam(std::string_view name, bool useDefaultOnException,
                                         std::string_view defaultValue) {
  return Read<TCommParamString>(name, ptString, useDefaultOnException, std::string(defaultValue));
}
TBytes TCommParams::ReadBytesParam(std::string_view name, bool useDefaultOnException, const TBytes& defaultValue) {
  return Read<TCommParamBytes>(name, ptBytes, useDefaultOnException, defaultValue);
}

const TBytes& TCommParams::Serialize() {
  // A block always holds at least the header, so an empty FBlock means there is no cache. The
  // returned reference lasts only until the next change to the set.
  if (!FBlock.empty()) return FBlock;
  std::vector<AnsiString> names;
  names.reserve(FParamList.size());
  size_t size = BlockHeaderSize;
  for (const auto& p : FParamList) {
    // The converted names are kept so that the writing pass uses exactly the lengths counted into
    // size.
    AnsiString name = Utf8ToAnsi(p->Name());
    // A name cut to 255 UTF-16 units never takes more than 255 single-byte characters.
    if (name.bytes.size() > TCommParam::MaxNameLength) name.bytes.resize(TCommParam::MaxNameLength);
    // Six fixed bytes per entry: the name-length byte, the type code byte and the 32-bit data
    // length. A 4-byte value named "Port" takes 6+4+4 = 14 bytes.
    size += 6 + name.bytes.size() + p->DataSize();
    names.push_back(std::move(name));
  }
  TBytes block(size);
  uint8_t* out = block.data();
  out[0] = BlockVersion;
  WriteLE32(out + 1, static_cast<uint32_t>(FParamList.size()));
  size_t pos = BlockHeaderSize;
  for (size_t i = 0; i < FParamList.size(); ++i) {
    const TCommParam& p = *FParamList[i];
    const std::string& name = names[i].bytes;
    const size_t dataSize = p.DataSize();
    // The name was cut to MaxNameLength above, so its length fits this byte.
    out[pos] = static_cast<uint8_t>(name.size());
    if (!name.empty()) std::memcpy(out + pos + 1, name.data(), name.size());
    pos += 1 + name.size();
    out[pos] = p.ParamType();
    WriteLE32(out + pos + 1, static_cast<uint32_t>(dataSize));
    pos += 5;
    // len equals the DataSize counted into the block's size, so the result is not checked.
    p.WriteData(out + pos, dataSize);
    pos += dataSize;
  }
  FBlock = std::move(block);
  return FBlock;
}

bool TCommParams::Deserialize(const uint8_t* data, size_t len) {
  // Clearing first means a rejected block leaves the set empty.
  ClearParams();
  if (!data || len < BlockHeaderSize || data[0] != BlockVersion) return false;
  // A stored count of 0x80000000 or more turns negative here, so it never equals read.
  const int32_t count = static_cast<int32_t>(ReadLE32(data + 1));
  int64_t read = 0;
  size_t pos = BlockHeaderSize;
  // Each field is checked against the bytes left, and a field that does not fit ends the walk;
  // with 10 bytes left, a name length of 12 stops it at once.
  while (pos < len) {
    const size_t nameLen = data[pos];
    size_t left = len - pos - 1;
    if (nameLen > left) break;
    const uint8_t* name = data + pos + 1;
    left -= nameLen;
    if (left < 1) break;
    const uint8_t code = name[nameLen];
    left -= 1;
    if (left < 4) break;
    const uint32_t valueLen = ReadLE32(name + nameLen + 1);
    left -= 4;
    if (valueLen > left) break;
    std::unique_ptr<TCommParam> param =
        NewParamOfKind(code, AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(name), nameLen)));
    // An unknown type code or a value its kind rejects also ends the walk, such as a fixed kind
    // given fewer bytes than its size. Bytes beyond a fixed kind's size are accepted, and pos
    // skips past them.
    if (!param || !param->ReadData(name + nameLen + 5, valueLen)) break;
    Append(std::move(param));
    ++read;
    pos += 6 + nameLen + valueLen;
  }
  FBlock.clear();
  // Unreadable bytes after the counted entries are ignored. Extra entries that do parse push read
  // past count, and the whole block is rejected.
  if (read == count) return true;
  ClearParams();
  return false;
}

void TCommParams::DottedParamPrefix(std::string& prefix) const {
  // A '.' is appended only in dotted mode and only to a non-empty prefix: "net" becomes "net.",
  // and an empty prefix stays empty.
  if (FDottedParams && !prefix.empty()) prefix += '.';
}

}  // namespace roamlens
