/*
 * Converts registration replies and list commands to and from parameters. The registration result
 * travels as the Integer ordinal of its enum, and each list travels as one Bytes "List" made by
 * the list's own Serialize and read back by Deserialize. The two shared helpers turn any exception
 * into false.
 */
#include "URegistrationCommands.h"

namespace roamlens {

const char* const SRegistrationErrorParam = "RegistrationError";
const char* const SListParam = "List";

namespace {

template <class List>
bool SaveListParam(const List& list, TCommParams& Params) {
  try {
    // If Serialize raises, no "List" is added and the caller gets false instead of the exception.
    Params.CreateBytesParam(SListParam, list.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class List>
bool LoadListParam(List& list, TCommParams& Params) {
  try {
    return list.Deserialize(Params.ReadBytesParam(SListParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool TCommCommandRegistrationResult::SaveRegistrationResult(TCommParams& Params) const {
  Params.CreateIntegerParam(SRegistrationErrorParam, static_cast<int32_t>(RegistrationError));
  return true;
}

bool TCommCommandRegistrationResult::LoadRegistrationResult(TCommParams& Params) {
  try {
    const int32_t ordinal = Params.ReadIntegerParam(SRegistrationErrorParam);
    // Any ordinal outside 0 to count minus 1 gives false before assignment. For example, with 5
    // members an ordinal of 5 fails and leaves the field unchanged.
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= EnumCount<TRegistrationError>()) return false;
    RegistrationError = static_cast<TRegistrationError>(ordinal);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandObjectDescriptionList::SaveParams(TCommParams& Params) const { return SaveListParam(List, Params); }

bool TCommCommandObjectDescriptionList::LoadParams(TCommParams& Params) { return LoadListParam(List, Params); }

bool TCommCommandObjectStatusList::SaveParams(TCommParams& Params) const { return SaveListParam(List, Params); }

bool TCommCommandObjectStatusList::LoadParams(TCommParams& Params) { return LoadListParam(List, Params); }

}  // namespace roamlens
