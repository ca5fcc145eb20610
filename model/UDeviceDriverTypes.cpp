/*
 * Converts extra connection ports, extra parameters and per-driver-type parameter lists to
 * TCommParams blocks and back. Each record's Save builds its own parameter set and serializes it.
 * The array helpers store that result as one Bytes item per element beside an integer count. The
 * readers size the array from that count and pass each item to the record's Load. The public
 * Params functions only choose the prefix and strictness for SaveArray and ReadArray, and the
 * Bytes functions wrap one array alone in its own block, read through ReadRecordBlock.
 */
#include "UDeviceDriverTypes.h"

#include <charconv>
#include <exception>

#include "UEventsLibrary.h"

namespace roamlens {

namespace {

// Builds an item key, e.g. an empty prefix and index 12 give "REC12"; 24 chars hold any 64-bit
// index, so to_chars cannot run out of room.
std::string ItemName(const std::string& Prefix, size_t Index) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), Index);
  return Prefix + SDeviceDriverArrayRecord + std::string(digits, result.ptr);
}

template <class Array>
void SaveArray(const Array& Items, TCommParams& Params, std::string Prefix, bool PrefixedItems) {
  // Prefix is this call's own copy and is adjusted before any key is built, so the count and item
  // keys share the result.
  Params.DottedParamPrefix(Prefix);
  Params.CreateIntegerParam(Prefix + SDeviceDriverArrayCount, static_cast<int32_t>(Items.size()));
  // Driver arrays pass false: their count key keeps the prefix but items are bare "REC"+index, and
  // ReadArray must get the same flag to find them.
  const std::string itemPrefix = PrefixedItems ? Prefix : std::string();
  for (size_t i = 0; i < Items.size(); ++i) Params.CreateBytesParam(ItemName(itemPrefix, i), Items[i].Save());
}

// Required items raise EParamNotFound when missing; lenient ones read as empty records.
template <class Array>
void ReadArray(Array& Items, TCommParams& Params, std::string Prefix, bool PrefixedItems, bool Required) {
  Params.DottedParamPrefix(Prefix);
  // A missing count reads as 0.
  const int32_t count = Params.ReadIntegerParam(Prefix + SDeviceDriverArrayCount, true, 0);
  // The count is stored or received data: it never sizes the array beyond the parameters the set
  // holds. A required array fails as a missing item would; a lenient one reads as empty.
  if (!ListCountFits(count, Params.Count())) {
    Items.clear();
    if (Required) throw EParamNotFound(SParamNotFound);
    return;
  }
  // Every element starts as a default record, so any field its Load does not set keeps its
  // default.
  Items.assign(static_cast<size_t>(count), typename Array::value_type{});
  const std::string itemPrefix = PrefixedItems ? Prefix : std::string();
  for (size_t i = 0; i < Items.size(); ++i) {
    const std::string name = ItemName(itemPrefix, i);
    // Required uses the raising read; the lenient form passes true, so a missing item reaches Load
    // as the empty-record case.
    Items[i].Load(Required ? Params.ReadBytesParam(name) : Params.ReadBytesParam(name, true));
  }
}

}  // namespace

const char* const SDeviceDriverArrayCount = "CO";
const char* const SDeviceDriverArrayRecord = "REC";
const char* const SExtraParametersPrefix = "ExtraParameters";

// A fresh set per record makes each element a self-contained block that SaveArray stores as one
// Bytes item.
TBytes TDeviceDriverExtraConnectionPort::Save() const {
  TCommParams params;
  params.CreateBooleanParam("Active", Active);
  params.CreateStringParam("PortType", PortType);
  params.CreateIntegerParam("Port", Port);
  return params.Serialize();
}

bool TDeviceDriverExtraConnectionPort::Load(const TBytes& Data) {
  // The true arguments make absent keys read as False, empty text or 0, and Load answers whatever
  // ReadRecordBlock returns.
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    Active = params.ReadBooleanParam("Active", true);
    PortType = params.ReadStringParam("PortType", true);
    Port = params.ReadIntegerParam("Port", true);
  });
}

TBytes TDeviceDriverExtraParameter::Save() const {
  TCommParams params;
  params.CreateStringParam("Parameter", Parameter);
  params.CreateStringParam("Value", Value);
  return params.Serialize();
}

bool TDeviceDriverExtraParameter::Load(const TBytes& Data) {
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    Parameter = params.ReadStringParam("Parameter", true);
    Value = params.ReadStringParam("Value", true);
  });
}

TBytes TDeviceDriverExtraParameterDriver::Save() const {
  TCommParams params;
  params.CreateIntegerParam("DriverType", DriverType);
  SaveExtraParametersParams(ExtraParameters, params, SExtraParametersPrefix);
  return params.Serialize();
}

bool TDeviceDriverExtraParameterDriver::Load(const TBytes& Data) {
  return ReadRecordBlock(Data, [&](TCommParams& params) {
    // Narrowed to uint8_t, so a stored 300 reads back as 44.
    DriverType = static_cast<uint8_t>(params.ReadIntegerParam("DriverType", true));
    // The nested array sits inside this record's own set, so its count and item keys cannot clash
    // with the outer array's.
    ReadExtraParametersParams(ExtraParameters, params, SExtraParametersPrefix);
  });
}

void SaveExtraConnectionPortsParams(const TDeviceDriverExtraConnectionPortArray& Ports, TCommParams& Params,
                                    std::string Prefix) {
  SaveArray(Ports, Params, std::move(Prefix), true);
}

void ReadExtraConnectionPortsParams(TDeviceDriverExtraConnectionPortArray& Ports, TCommParams& Params,
                                    std::string Prefix) {
  ReadArray(Ports, Params, std::move(Prefix), true, true);
}

void SaveExtraParametersParams(const TDeviceDriverExtraParametersArray& Parameters, TCommParams& Params,
                               std::string Prefix) {
  SaveArray(Parameters, Params, std::move(Prefix), true);
}

void ReadExtraParametersParams(TDeviceDriverExtraParametersArray& Parameters, TCommParams& Params,
                               std::string Prefix) {
  ReadArray(Parameters, Params, std::move(Prefix), true, true);
}

void SaveExtraParameterDriversParams(const TDeviceDriverExtraParameterDriverArray& Drivers, TCommParams& Params,
                                     std::string Prefix) {
  SaveArray(Drivers, Params, std::move(Prefix), false);
}

void ReadExtraParameterDriversParams(TDeviceDriverExtraParameterDriverArray& Drivers, TCommParams& Params,
                                     std::string Prefix) {
  // The driver array alone reads leniently: a missing item gives an empty record and a damaged
  // count an empty array.
  ReadArray(Drivers, Params, std::move(Prefix), false, false);
}

TBytes SaveExtraConnectionPortsBytes(const TDeviceDriverExtraConnectionPortArray& Ports) {
  TCommParams params;
  SaveExtraConnectionPortsParams(Ports, params, std::string());
  return params.Serialize();
}

bool LoadExtraConnectionPortsBytes(TDeviceDriverExtraConnectionPortArray& Ports, const TBytes& Data) {
  // A required read that raises is turned into a false return by ReadRecordBlock.
  return ReadRecordBlock(Data,
                         [&](TCommParams& params) { ReadExtraConnectionPortsParams(Ports, params, std::string()); });
}

TBytes SaveExtraParameterDriversBytes(const TDeviceDriverExtraParameterDriverArray& Drivers) {
  TCommParams params;
  SaveExtraParameterDriversParams(Drivers, params, std::string());
  return params.Serialize();
}

bool LoadExtraParameterDriversBytes(TDeviceDriverExtraParameterDriverArray& Drivers, const TBytes& Data) {
  return ReadRecordBlock(Data,
                         [&](TCommParams& params) { ReadExtraParameterDriversParams(Drivers, params, std::string()); });
}

}  // namespace roamlens
