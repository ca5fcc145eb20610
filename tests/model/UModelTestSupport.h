#pragma once
// Helpers of the model suites: the layout of a parameter block as "Name:kind" texts, and blocks
// built from a few parameters.

#include <memory>
#include <string>
#include <vector>

#include "UCommParams.h"

namespace roamlens::model_test {

inline std::string KindLetter(TCommParamType kind) {
  switch (kind) {
    case ptInteger: return "I";
    case ptBoolean: return "B";
    case ptString: return "S";
    case ptBytes: return "Y";
    case ptDateTime: return "D";
    case ptSingle: return "F";
    default: return CommParamTypeNames[kind];
  }
}

// "Name:I", "Name:S", ... in block order.
inline std::vector<std::string> Layout(const TBytes& block) {
  TCommParams params;
  if (!params.Deserialize(block)) return {"<no block>"};
  std::vector<std::string> names;
  for (size_t i = 0; i < params.Count(); ++i)
    names.push_back(params.Param(i).Name() + ":" + KindLetter(params.Param(i).ParamType()));
  return names;
}

inline std::unique_ptr<TCommParams> Parse(const TBytes& block) {
  auto params = std::make_unique<TCommParams>();
  params->Deserialize(block);
  return params;
}

}  // namespace roamlens::model_test
