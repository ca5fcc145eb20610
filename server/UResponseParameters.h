#pragma once
// The HTTP API's name=value answer text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace roamlens {

class THTTPServerResponse;

// One name=value line of an answer.
class TResponseParameter {
public:
  TResponseParameter(std::string AName, std::string AValue) : Name(std::move(AName)), Value(std::move(AValue)) {}
  std::string Name;
  std::string Value;
};

using TResponseParameterList = std::vector<std::unique_ptr<TResponseParameter>>;

// An answer of name=value lines, each ended by CRLF, in the order added.
class TResponseParameters {
public:
  void AddStringParam(std::string_view Name, std::string_view Value);
  void AddIntegerParam(std::string_view Name, int32_t Value);
  // "TRUE" or "FALSE".
  void AddBooleanParam(std::string_view Name, bool Value);
  // No escaping: a value holding CR or LF breaks the line form.
  std::string MakeResponseText() const;
  // Status 200 with the text as body.
  void WriteResponse(THTTPServerResponse& AResponseInfo) const;
  const TResponseParameterList& Items() const { return FItems; }

private:
  TResponseParameterList FItems;
};

}  // namespace roamlens
