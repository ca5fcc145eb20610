#pragma once
// The replies that carry a registration result, and the commands that carry object description
// and status lists.

#include "UCommunicationLibrary.h"
#include "URegistrationResults.h"

namespace roamlens {

extern const char* const SRegistrationErrorParam;  // "RegistrationError"
extern const char* const SListParam;               // "List"

// Base of the replies to operations on configuration objects. As a class of its own it sends
// "RegistrationError" as the member's name; descendants with their own layout call
// SaveRegistrationResult / LoadRegistrationResult, which send its ordinal as an Integer.
class TCommCommandRegistrationResult : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandRegistrationResult, TCommCommand, RegistrationError)
  TRegistrationError RegistrationError = reNone;

  // Adds Integer "RegistrationError" = the ordinal; true.
  bool SaveRegistrationResult(TCommParams& Params) const;
  // Reads Integer "RegistrationError" (required). False, with the field unchanged, when it is
  // missing, of another kind or no ordinal of TRegistrationError.
  bool LoadRegistrationResult(TCommParams& Params);
};

// A command carrying a list of object descriptions as Bytes "List".
class TCommCommandObjectDescriptionList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandObjectDescriptionList, TCommCommand, List)
  TSerializableObjectDescriptionList List;

  bool SaveParams(TCommParams& Params) const override;
  // A missing "List" gives an empty list and true.
  bool LoadParams(TCommParams& Params) override;
};

// A command carrying a list of object states as Bytes "List".
class TCommCommandObjectStatusList : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandObjectStatusList, TCommCommand, List)
  TSerializableObjectStatusList List;

  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

}  // namespace roamlens
