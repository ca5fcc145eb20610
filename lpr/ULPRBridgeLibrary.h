#pragma once
// The LPR bridge vocabulary: the outside services a bridge offers (with the fields each needs for
// the service and per camera), the bridge settings, the configured service instances, the broker
// status of each instance, and the thirteen commands that carry them. The service registers the
// commands so that it can decode them; it sends and handles none of them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "URecordSerialization.h"
#include "URegistrationCommands.h"
#include "USerializableLists.h"
#include "UStringArraySplitter.h"
#include "UTUID.h"

namespace roamlens {

// The kind of value a service field holds; its ordinal travels as an Integer.
ROAMLENS_ENUM(TLPRBridgeFieldTypeKind, tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet,
              tkClass, tkMethod, tkWChar, tkLString, tkWString, tkVariant, tkArray, tkRecord, tkInterface, tkInt64,
              tkDynArray, tkUString, tkClassRef, tkPointer, tkProcedure, tkMRecord)

// Caps on the counts a received catalogue or instance announces: a larger (or negative) count is
// refused before anything is sized.
constexpr int32_t MaxLPRBridgeFields = 4096;
constexpr int32_t MaxLPRBridgeConfigs = 4096;

// ---- Service descriptions --------------------------------------------------------------------

class TLPRBridgeServiceFieldJSON {
public:
  std::string FieldName;
  std::string FieldDescription;
  TLPRBridgeFieldTypeKind FieldType = TLPRBridgeFieldTypeKind::tkUnknown;
  int32_t FieldMinValue = 0;
  int32_t FieldMaxValue = 0;
  TStringArray FieldOptions;
  std::string FieldDefault;
  bool FieldMultiline = false;
  bool FieldSensitive = false;
  std::string FieldLabel;

  // The field keys behind Prefix; the options joined with ",".
  void SaveParams(const std::string& Prefix, TCommParams& Params) const;
  // Raises when "FieldType" (an ordinal naming a member), "FieldMinValue" or "FieldMaxValue" is
  // missing or mistyped; the members read before it keep their values.
  void LoadParams(const std::string& Prefix, TCommParams& Params);
};

using TLPRBridgeServiceFieldArray = std::vector<std::unique_ptr<TLPRBridgeServiceFieldJSON>>;

class TLPRBridgeServiceJSON {
public:
  std::string ServiceType;
  std::string ServiceName;
  bool RequireImage = false;
  bool MultipleInstances = false;
  TLPRBridgeServiceFieldArray Fields;
  TLPRBridgeServiceFieldArray Camera;

  void Clear();
  void SaveParams(const std::string& Prefix, TCommParams& Params) const;
  // Raises at the first required key that is missing or refused; what was read stays, entries
  // never reached are not added.
  void LoadParams(const std::string& Prefix, TCommParams& Params);
};

// The catalogue, written flat into one parameter set ("Count", then the services by index).
class TLPRBridgeServicesJSON {
public:
  std::vector<std::unique_ptr<TLPRBridgeServiceJSON>> Items;

  void Clear() { Items.clear(); }
  bool SaveParams(TCommParams& Params) const;
  // Grows item by item; false at the first required key that is missing or refused.
  bool LoadParams(TCommParams& Params);
};

// ---- Settings ------------------------------------------------------------------------------

struct TLPRBridgeSettingsOptionsRequestsBuffer {
  int32_t MaxRequestTime = 0;
  ROAMLENS_FIELDS(MaxRequestTime)
};

struct TLPRBridgeSettingsOptions {
  TLPRBridgeSettingsOptionsRequestsBuffer RequestsBuffer;
  ROAMLENS_FIELDS(RequestsBuffer)
};

struct TLPRBridgeLogsOptions {
  bool Active = false;
  std::string Path;
  int32_t LogsDays = 0;
  ROAMLENS_FIELDS(Active, Path, LogsDays)
};

struct TLPRBridgeSettings {
  std::string Host;
  int32_t Port = 0;
  bool UseSSL = false;
  TLPRBridgeSettingsOptions Options;
  std::string Path;
  TLPRBridgeLogsOptions Logs;
  bool Active = false;
  ROAMLENS_FIELDS(Host, Port, UseSSL, Options, Path, Logs, Active)
};

// ---- Configured instances --------------------------------------------------------------------

struct TLPRBridgeConfigDataField {
  std::string Key;
  std::string Value;
  bool Sensitive = false;
  ROAMLENS_FIELDS(Key, Value, Sensitive)
};

using TLPRBridgeConfigDataFieldArray = std::vector<TLPRBridgeConfigDataField>;

struct TLPRBridgeConfigDataLPRConfig {
  std::string LPRConfig;
  TLPRBridgeConfigDataFieldArray Fields;

  void SaveParams(const std::string& Prefix, TCommParams& Params) const;
  // Raises when the field count is missing or refused.
  void LoadParams(const std::string& Prefix, TCommParams& Params);
};

struct TLPRBridgeConfigData {
  TTUID ServiceTUID;
  std::string ServiceType;
  std::string ServiceName;
  TLPRBridgeConfigDataFieldArray Fields;
  std::vector<TLPRBridgeConfigDataLPRConfig> LPRConfigs;
  bool Activated = false;

  // "ServiceTUID" travels as its 16 raw bytes.
  TBytes Serialize() const;
  // False when the bytes are no block or a count is missing or refused.
  bool Deserialize(const TBytes& Data);
};

// Instances in insertion order unless sorted (by service name, case-sensitively).
class TLPRBridgeConfigDataList : public TSerializableSimpleDataList<TLPRBridgeConfigData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes ItemToBytes(const TLPRBridgeConfigData& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TLPRBridgeConfigData& Item, const TBytes& Data) const override { return Item.Deserialize(Data); }

protected:
  int Compare(const TLPRBridgeConfigData& Left, const TLPRBridgeConfigData& Right) const override;
};

struct TLPRBridgeBrokerStatusData {
  TTUID ServiceTUID;
  std::string ServiceType;
  std::string ServiceName;
  std::string Status;
  ROAMLENS_FIELDS(ServiceTUID, ServiceType, ServiceName, Status)
};

class TLPRBridgeBrokerStatusDataList : public TSerializableSimpleDataList<TLPRBridgeBrokerStatusData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

// ---- Commands --------------------------------------------------------------------------------

class TCommCommandLPRBridgeGetSettings : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRBridgeGetSettings, TCommCommand)
};

class TCommCommandLPRBridgeSettings : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRBridgeSettings, TCommCommand, Data)
  TLPRBridgeSettings Data;
};

// "OK" as the String "True"/"False".
class TCommCommandLPRBridgeSettingsResponse : public TCommCommandStringOK {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeSettingsResponse)
};

class TCommCommandLPRBridgeGetServices : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRBridgeGetServices, TCommCommand)
};

// The catalogue is written flat into the command's own set.
class TCommCommandLPRBridgeServices : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeServices)
  TLPRBridgeServicesJSON Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRBridgeGetConfigList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRBridgeGetConfigList, TCommCommand)
};

class TCommCommandLPRBridgeConfigDataList : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeConfigDataList)
  TLPRBridgeConfigDataList Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandLPRBridgeSetConfigData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeSetConfigData)
  TLPRBridgeConfigData Data;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The instance's TUID as its 36-character text.
class TCommCommandLPRBridgeDelConfigData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRBridgeDelConfigData, TCommCommand, ServiceTUID)
  TTUID ServiceTUID;
};

class TCommCommandLPRBridgeGetStatus : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandLPRBridgeGetStatus, TCommCommand)
};

class TCommCommandLPRBridgeStatus : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeStatus)
  TLPRBridgeBrokerStatusDataList StatusList;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// Integer "RegistrationError".
class TCommCommandLPRBridgeOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeOK)

  bool SaveParams(TCommParams& Params) const override { return SaveRegistrationResult(Params); }
  bool LoadParams(TCommParams& Params) override { return LoadRegistrationResult(Params); }
};

class TCommCommandLPRBridgeDelOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND_NAME(TCommCommandLPRBridgeDelOK)

  bool SaveParams(TCommParams& Params) const override { return SaveRegistrationResult(Params); }
  bool LoadParams(TCommParams& Params) override { return LoadRegistrationResult(Params); }
};

// The module's command classes, in registration order.
using TLPRBridgeCommands = TCommandList<
    TCommCommandLPRBridgeGetSettings,
    TCommCommandLPRBridgeSettings,
    TCommCommandLPRBridgeSettingsResponse,
    TCommCommandLPRBridgeGetServices,
    TCommCommandLPRBridgeServices,
    TCommCommandLPRBridgeGetConfigList,
    TCommCommandLPRBridgeConfigDataList,
    TCommCommandLPRBridgeSetConfigData,
    TCommCommandLPRBridgeDelConfigData,
    TCommCommandLPRBridgeGetStatus,
    TCommCommandLPRBridgeStatus,
    TCommCommandLPRBridgeOK,
    TCommCommandLPRBridgeDelOK>;

// Registers the 13 command classes above, in that order.
void RegisterLPRBridgeCommands();
// Puts RegisterLPRBridgeCommands on the command registration list.
void RegisterLPRBridgeLibraryStartup();

}  // namespace roamlens
