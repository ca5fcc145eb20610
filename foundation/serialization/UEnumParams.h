#pragma once
// Enumerations that own codecs send as Integer ordinals. An ordinal that names no member (see
// EnumOrdinalIsMember) is treated like a value of the wrong kind: a required read fails, a read with
// a fallback keeps the current value.

#include <string_view>

#include "UCommParams.h"
#include "UEnumNames.h"

namespace roamlens {

template <NamedEnum E>
void CreateEnumOrdinalParam(TCommParams& Params, std::string_view Name, E Value) {
  Params.CreateIntegerParam(Name, static_cast<int32_t>(Value));
}

// Raises EParamNotFound when Name is missing, EInvalidParamType when it is no Integer or names no
// member.
template <NamedEnum E>
E ReadEnumOrdinalParam(TCommParams& Params, std::string_view Name) {
  E value{};
  if (!EnumFromOrdinal(Params.ReadIntegerParam(Name), value)) throw EInvalidParamType(SInvalidParamType);
  return value;
}

// Value unchanged (and false) when Name is missing, no Integer or names no member.
template <NamedEnum E>
bool ReadEnumOrdinalParamOrKeep(TCommParams& Params, std::string_view Name, E& Value) {
  if (Params.ParamType(Name) != ptInteger) return false;
  return EnumFromOrdinal(Params.ReadIntegerParam(Name), Value);
}

// Whether the parameter Name, read as the field tables read an enumeration (its text), names a
// member: false when it is missing, empty or names none (the field then keeps its value).
template <NamedEnum E>
bool EnumNameParamIsMember(TCommParams& Params, std::string_view Name) {
  E value{};
  return EnumFromName(Params.ReadStringParam(Name, true), value);
}

}  // namespace roamlens
