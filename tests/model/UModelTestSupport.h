#pragma once
// Helpers of the model suites: the layout of a parameter block as "Name:kind" texts, blocks built
// from a few parameters, and commands sent through a frame and made again by the registry.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "UCommParams.h"
#include "UCommandFrames.h"
#include "UCommunicationLibrary.h"
#include "UPackedStrings.h"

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

// Encodes the command's frame, decodes it and lets the registry make the command from it.
inline std::unique_ptr<TCommCommand> ThroughFrame(TCommCommand& command) {
  const TBytes frame = EncodeCommandFrame(command.CommandName(), &command.GetParams());
  std::string name;
  TCommParams params;
  EXPECT_EQ(DecodeCommandFrame(frame.data(), frame.size(), name, params), static_cast<int32_t>(frame.size()));
  return CreateCommandFromFrame(name, params);
}

// The packed-strings text of the items.
inline std::string Pack(const TStringArray& items) { return PackStrings(items); }

template <class T>
T& As(const std::unique_ptr<TCommCommand>& command) {
  auto* typed = dynamic_cast<T*>(command.get());
  if (!typed) throw std::runtime_error("the registry made another class");
  return *typed;
}

}  // namespace roamlens::model_test
