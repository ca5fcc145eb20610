/*
 * Collects answer parameters in the order they are added and renders them as CRLF-ended lines for
 * an HTTP response body. Integers and Booleans become text as they are added.
 */
#include "UResponseParameters.h"

#include "UHTTPServerTypes.h"

namespace roamlens {

namespace {
constexpr std::string_view TextTrue = "TRUE";
constexpr std::string_view TextFalse = "FALSE";
constexpr std::string_view LineEnd = "\r\n";
}  // namespace

void TResponseParameters::AddStringParam(std::string_view Name, std::string_view Value) {
  FItems.push_back(std::make_unique<TResponseParameter>(std::string(Name), std::string(Value)));
}

void TResponseParameters::AddIntegerParam(std::string_view Name, int32_t Value) {
  AddStringParam(Name, std::to_string(Value));
}

void TResponseParameters::AddBooleanParam(std::string_view Name, bool Value) {
  AddStringParam(Name, Value ? TextTrue : TextFalse);
}

std::string TResponseParameters::MakeResponseText() const {
  std::string text;
  for (const auto& item : FItems) {
    // A named item gives a line such as "Count=3"; an unnamed one gives its bare value, such as
    // "OK"; an item with neither name nor value is dropped.
    if (!item->Name.empty()) {
      text += item->Name + "=" + item->Value + std::string(LineEnd);
    } else if (!item->Value.empty()) {
      text += item->Value + std::string(LineEnd);
    }
  }
  return text;
}

void TResponseParameters::WriteResponse(THTTPServerResponse& AResponseInfo) const {
  AResponseInfo.ResponseNo = StatusOK;
  AResponseInfo.ContentText = MakeResponseText();
}

}  // namespace roamlens
