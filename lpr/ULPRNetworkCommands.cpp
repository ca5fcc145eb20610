/*
 * Hand-writes the parameter encoding of the LPR commands that override SaveParams or LoadParams,
 * and computes the login digest. Each SaveParams writes named parameters into a TCommParams block,
 * and each LoadParams reads them back. Both turn any thrown std::exception into a false result.
 * Commands that own a heap record (engine configuration, plate record, plate list) make a new one
 * on load instead of refilling the old one. The two reply classes with response codes share
 * LoadSessionReplyCodes.
 */
#include "ULPRNetworkCommands.h"

#include "UCommandParamNames.h"
#include "UEnumParams.h"
#include "UFuncoesCrypt.h"
#include "UProcessingSessionReplies.h"
#include "USerializableLists.h"
#include "UTConfig.h"
#include "UText.h"

namespace roamlens {

namespace {
const char* const SKeysParam = "Keys";
const char* const SSessionsParam = "Sessions";
const char* const SNameParam = "Name";
const char* const SEngineTypeParam = "EngineType";
const char* const SRequestIDParam = "RequestID";
const char* const SErrorCodeParam = "ErrorCode";
const char* const SOKParam = "OK";
}  // namespace

std::string ReadLPRLoginSeparator() { return ReadRegistryString(LPRLoginSeparatorKey, LPRLoginSeparatorValue, ""); }

std::string LPRLoginAuth(std::string_view APIKey, std::string_view Separator, std::string_view NOnce,
                         std::string_view CNOnce) {
  // The nonces are joined before hashing, NOnce first: NOnce "ab" and CNOnce "cd" hash "abcd".
  // That inner hash is appended after APIKey and Separator, and the whole text is hashed again.
  std::string nonces(NOnce);
  nonces += CNOnce;
  std::string text(APIKey);
  text += Separator;
  text += TCrypt::Hash(nonces);
  return TCrypt::Hash(text);
}

bool ReadableOKGiven(TCommParams& Params) {
  // Any other parameter type yields false. A String other than True or False, such as "1", also
  // yields false.
  switch (Params.ParamType(SOKParam)) {
    case ptBoolean: return true;
    case ptString: {
      const std::string text = Params.ReadStringParam(SOKParam, true);
      return SameTextNoLocale(text, "True") || SameTextNoLocale(text, "False");
    }
    default: return false;
  }
}

bool TCommCommandLPRLoginResponse::LoadParams(TCommParams& Params) {
  // The base result is returned unchanged, while OKGiven is set either way, so a caller can tell
  // an absent OK from a false one.
  const bool result = TCommCommandStringOK::LoadParams(Params);
  OKGiven = ReadableOKGiven(Params);
  return result;
}

bool TCommCommandLPRCreateSessionResponse::LoadParams(TCommParams& Params) {
  // The same helper serves the input-data reply below, so both replies read their codes
  // identically.
  return LoadSessionReplyCodes(*this, Params);
}

bool TCommCommandLPRSessionInputDataResponse::LoadParams(TCommParams& Params) {
  return LoadSessionReplyCodes(*this, Params);
}

bool TCommCommandLPRAPIKeys::SaveParams(TCommParams& Params) const { return SaveObjectParam(Params, SKeysParam, Keys); }

bool TCommCommandLPRAPIKeys::LoadParams(TCommParams& Params) { return LoadObjectParam(Params, SKeysParam, Keys); }

bool TCommCommandLPRActiveSessions::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SSessionsParam, Sessions);
}

bool TCommCommandLPRActiveSessions::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SSessionsParam, Sessions);
}

TCommCommandLPRCreateSession::TCommCommandLPRCreateSession(std::string AName, TLPREngineType AEngineType,
                                                           const TLPRConfigurationEngineData& AData)
    : Name(std::move(AName)), EngineType(AEngineType), Data(TLPRConfigurationEngineData::Create(AEngineType)) {
  Data->Assign(AData);
}

bool TCommCommandLPRCreateSession::SaveParams(TCommParams& Params) const {
  if (!Data) return false;
  // If any Create call throws, the result is false, and the parameters already written stay in
  // Params.
  try {
    Params.CreateStringParam(SNameParam, Name);
    CreateEnumOrdinalParam(Params, SEngineTypeParam, EngineType);
    Params.CreateBytesParam(SDataParam, Data->Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRCreateSession::LoadParams(TCommParams& Params) {
  try {
    Name = Params.ReadStringParam(SNameParam);
    const int32_t ordinal = Params.ReadIntegerParam(SEngineTypeParam);
    // Dropped before the new one is made; if Create throws, the command is left without a
    // configuration and the load returns false.
    Data.reset();
    // An unknown engine still gets the base configuration, so that no reader meets a command
    // without one; the load reports the failure.
    const bool known = EnumFromOrdinal(ordinal, EngineType);
    Data = TLPRConfigurationEngineData::Create(known ? EngineType : TLPREngineType::lprNone);
    const bool read = Data->Deserialize(Params.ReadBytesParam(SDataParam, true));
    // For example, ordinal 9 names none of the five engines, so the load returns false whatever
    // Deserialize reports.
    return known && read;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRLicensePlateData::SaveParams(TCommParams& Params) const {
  if (!Data) return false;
  try {
    Params.CreateStringParam(SNameParam, Name);
    Params.CreateBytesParam(SDataParam, Data->Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRLicensePlateData::LoadParams(TCommParams& Params) {
  try {
    Name = Params.ReadStringParam(SNameParam);
    // The record is replaced only after Name reads; if that read throws, the previous record
    // stays.
    Data = std::make_unique<TLPRLicensePlateData>();
    return Data->Deserialize(Params.ReadBytesParam(SDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRProcessSingleFrameResponse::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateStringParam(SNameParam, Name);
    // Sent as text; LoadParams parses it back with FromString.
    Params.CreateStringParam(SRequestIDParam, RequestID.ToString());
    CreateEnumOrdinalParam(Params, SErrorCodeParam, ErrorCode);
    // Without a list, no parameter is written, and the load reads that absence as no list.
    if (PlateList) Params.CreateBytesParam(SPlateListParam, PlateList->Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRProcessSingleFrameResponse::LoadParams(TCommParams& Params) {
  try {
    Name = Params.ReadStringParam(SNameParam);
    // A result this side does not know must never pass for success.
    if (!EnumFromOrdinal(Params.ReadIntegerParam(SErrorCodeParam), ErrorCode)) {
      ErrorCode = TLPRSessionError::lsError;
      return false;
    }
    // Checked after ErrorCode, so a bad identifier keeps the new ErrorCode but leaves the previous
    // PlateList untouched.
    if (!RequestID.FromString(Params.ReadStringParam(SRequestIDParam))) return false;
    PlateList.reset();
    // A missing list is still success, with PlateList empty from the reset above.
    if (!Params.ParamExists(SPlateListParam)) return true;
    PlateList = std::make_unique<TLPRLicensePlateDataList>();
    return PlateList->Deserialize(Params.ReadBytesParam(SPlateListParam));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterLPRNetworkCommands() { TLPRNetworkCommands::Register(); }

// The function is passed, not called, so this call registers nothing by itself.
void RegisterLPRNetworkCommandsStartup() { AddCommandRegistrationProc(RegisterLPRNetworkCommands); }

}  // namespace roamlens
