#pragma once
// Blocks edited parameter by parameter: the tests of the readers take a well-formed block and drop
// or replace one key to show what a damaged or older block does.

#include <functional>
#include <string>
#include <string_view>

#include "UCommParams.h"
#include "UText.h"

namespace roamlens::model_test {

// Appends a copy of the parameter at Index of From to To, under its own name.
inline void CopyParam(const TCommParams& From, size_t Index, TCommParams& To) {
  const TCommParam& p = From.Param(Index);
  const std::string& n = p.Name();
  switch (p.ParamType()) {
    case ptInteger: To.CreateIntegerParam(n, static_cast<const TCommParamInteger&>(p).Data()); break;
    case ptCardinal: To.CreateCardinalParam(n, static_cast<const TCommParamCardinal&>(p).Data()); break;
    case ptInt64: To.CreateInt64Param(n, static_cast<const TCommParamInt64&>(p).Data()); break;
    case ptDouble: To.CreateDoubleParam(n, static_cast<const TCommParamDouble&>(p).Data()); break;
    case ptSingle: To.CreateSingleParam(n, static_cast<const TCommParamSingle&>(p).Data()); break;
    case ptDateTime: To.CreateDateTimeParam(n, static_cast<const TCommParamDateTime&>(p).Data()); break;
    case ptBoolean: To.CreateBooleanParam(n, static_cast<const TCommParamBoolean&>(p).Data()); break;
    case ptAnsiString: To.CreateAnsiStringParam(n, static_cast<const TCommParamAnsiString&>(p).Data()); break;
    case ptString: To.CreateStringParam(n, static_cast<const TCommParamString&>(p).Data()); break;
    case ptBytes: To.CreateBytesParam(n, static_cast<const TCommParamBytes&>(p).Data()); break;
    default: break;
  }
}

// Block with the parameter Name left out; when Add is given it writes a replacement in its place.
inline TBytes EditBlock(const TBytes& Block, std::string_view Name,
                        const std::function<void(TCommParams&)>& Add = {}) {
  TCommParams from;
  from.Deserialize(Block);
  TCommParams to;
  for (size_t i = 0; i < from.Count(); ++i) {
    if (SameTextNoLocale(from.Param(i).Name(), Name)) {
      if (Add) Add(to);
    } else {
      CopyParam(from, i, to);
    }
  }
  return to.Serialize();
}

inline TBytes WithoutParam(const TBytes& Block, std::string_view Name) { return EditBlock(Block, Name); }

}  // namespace roamlens::model_test
