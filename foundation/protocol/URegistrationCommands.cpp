#include "URegistrationCommands.h"

namespace roamlens {

const char* const SRegistrationErrorParam = "RegistrationError";

bool TCommCommandRegistrationResult::SaveRegistrationResult(TCommParams& Params) const {
  Params.CreateIntegerParam(SRegistrationErrorParam, static_cast<int32_t>(RegistrationError));
  return true;
}

bool TCommCommandRegistrationResult::LoadRegistrationResult(TCommParams& Params) {
  try {
    const int32_t ordinal = Params.ReadIntegerParam(SRegistrationErrorParam);
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= EnumCount<TRegistrationError>()) return false;
    RegistrationError = static_cast<TRegistrationError>(ordinal);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace roamlens
