#pragma once
// The OpenALPR engine's configuration: the base sections and "OpenALPRData".

#include <string>

#include "ULPRLibrary.h"

namespace roamlens {

struct TLPRConfigurationOpenALPRSpecific {
  bool ClassifyVehicle = false;
  ROAMLENS_FIELDS(ClassifyVehicle)

  void SetDefaults() { ClassifyVehicle = false; }
  TBytes Serialize() const;
  // Field by field over the current value (a block without "ClassifyVehicle" keeps it).
  bool Deserialize(const TBytes& Data);
};

class TLPRConfigurationEngineDataOpenALPR : public TLPRConfigurationEngineData {
public:
  void WriteParams(TCommParams& Params) const override;
  // "OpenALPRData" is read only after the base sections succeeded.
  bool ReadParams(TCommParams& Params) override;
  void SetDefaults() override;
  // ClassifyVehicle is copied only from an OpenALPR configuration.
  void Assign(const TLPRConfigurationEngineData& Value) override;
  void AnalyzeDiff(const TLPRConfigurationEngineData& NewData, std::string& Diff) const override;

  TLPRConfigurationOpenALPRSpecific OpenALPRData;
};

}  // namespace roamlens
