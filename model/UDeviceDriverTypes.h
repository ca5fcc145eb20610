#pragma once
// What device drivers declare beside their connection: extra connection ports and extra parameters
// (also per driver type), with the parameter-block forms the camera records embed; and the preset
// and manual-event records of the camera model.

#include <cstdint>
#include <string>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UEventActions.h"
#include "UFieldTable.h"

namespace roamlens {

// Record forms: Save gives the record's block; Load reads a block leniently (a damaged block reads as
// an empty set, a missing key as the empty text, False or 0) and answers false only on an exception.

struct TDeviceDriverExtraConnectionPort {
  bool Active = false;
  std::string PortType;  // the name of the port's role
  int32_t Port = 0;

  // Boolean "Active", String "PortType", Integer "Port".
  TBytes Save() const;
  bool Load(const TBytes& Data);
};
using TDeviceDriverExtraConnectionPortArray = std::vector<TDeviceDriverExtraConnectionPort>;

struct TDeviceDriverExtraParameter {
  std::string Parameter;
  std::string Value;

  // String "Parameter", String "Value".
  TBytes Save() const;
  bool Load(const TBytes& Data);
};
using TDeviceDriverExtraParametersArray = std::vector<TDeviceDriverExtraParameter>;

// The extra parameters that apply to one driver type.
struct TDeviceDriverExtraParameterDriver {
  uint8_t DriverType = 0;
  TDeviceDriverExtraParametersArray ExtraParameters;

  // Integer "DriverType", then the parameters under the prefix "ExtraParameters".
  TBytes Save() const;
  bool Load(const TBytes& Data);
};
using TDeviceDriverExtraParameterDriverArray = std::vector<TDeviceDriverExtraParameterDriver>;

extern const char* const SDeviceDriverArrayCount;   // "CO", after the prefix
extern const char* const SDeviceDriverArrayRecord;  // "REC", followed by the index from 0
extern const char* const SExtraParametersPrefix;    // "ExtraParameters"

// Array forms inside a caller's set: Integer Prefix+"CO", then one Bytes item per element holding
// its Save. Items are Prefix+"REC"+index, except in the driver array, whose items carry no prefix
// ("REC"+index): stored camera records and the peers that read them use exactly those keys.
//
// The readers take the count leniently (0 when absent). A required item that is missing raises
// EParamNotFound out of the reader; the driver array reads a missing item as an empty record. A
// count the set cannot hold (negative, or more than its parameters) is damaged input: the required
// readers raise EParamNotFound before allocating, leaving the array empty; the driver array reads
// as empty.
void SaveExtraConnectionPortsParams(const TDeviceDriverExtraConnectionPortArray& Ports, TCommParams& Params,
                                    std::string Prefix);
void ReadExtraConnectionPortsParams(TDeviceDriverExtraConnectionPortArray& Ports, TCommParams& Params,
                                    std::string Prefix);
void SaveExtraParametersParams(const TDeviceDriverExtraParametersArray& Parameters, TCommParams& Params,
                               std::string Prefix);
void ReadExtraParametersParams(TDeviceDriverExtraParametersArray& Parameters, TCommParams& Params,
                               std::string Prefix);
void SaveExtraParameterDriversParams(const TDeviceDriverExtraParameterDriverArray& Drivers, TCommParams& Params,
                                     std::string Prefix);
void ReadExtraParameterDriversParams(TDeviceDriverExtraParameterDriverArray& Drivers, TCommParams& Params,
                                     std::string Prefix);

// The array alone in a block of its own (empty prefix). The loaders never raise: false when the
// reading failed.
TBytes SaveExtraConnectionPortsBytes(const TDeviceDriverExtraConnectionPortArray& Ports);
bool LoadExtraConnectionPortsBytes(TDeviceDriverExtraConnectionPortArray& Ports, const TBytes& Data);
TBytes SaveExtraParameterDriversBytes(const TDeviceDriverExtraParameterDriverArray& Drivers);
bool LoadExtraParameterDriversBytes(TDeviceDriverExtraParameterDriverArray& Drivers, const TBytes& Data);

// A camera's PTZ preset.
struct TPreset {
  int32_t ID = 0;
  std::string Description;
  ROAMLENS_FIELDS(ID, Description)
};

// An event an operator raises by hand, with its actions.
struct TManualEvent {
  std::string Name;
  std::string Description;
  TEventActions EventActions;
};
using TManualEventArray = std::vector<TManualEvent>;

}  // namespace roamlens
