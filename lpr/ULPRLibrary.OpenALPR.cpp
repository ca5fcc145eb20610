/*
 * Adds one OpenALPR record to the base engine configuration, stored as an extra nested block
 * beside the base sections. Each override runs the base step first and then handles OpenALPRData,
 * so the base sections read and write the same way for every engine. Assign and AnalyzeDiff touch
 * the extra record only when dynamic_cast shows that the other side is also OpenALPR.
 */
#include "ULPRLibrary.OpenALPR.h"

namespace roamlens {

namespace {
const char* const SOpenALPRData = "OpenALPRData";
}  // namespace

TBytes TLPRConfigurationOpenALPRSpecific::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPRConfigurationOpenALPRSpecific::Deserialize(const TBytes& Data) {
  return TRecordSerialization::Deserialize(*this, Data);
}

void TLPRConfigurationEngineDataOpenALPR::WriteParams(TCommParams& Params) const {
  TLPRConfigurationEngineData::WriteParams(Params);
  Params.CreateBytesParam(SOpenALPRData, OpenALPRData.Serialize());
}

bool TLPRConfigurationEngineDataOpenALPR::ReadParams(TCommParams& Params) {
  if (!TLPRConfigurationEngineData::ReadParams(Params)) return false;
  return OpenALPRData.Deserialize(Params.ReadBytesParam(SOpenALPRData, true));
}

void TLPRConfigurationEngineDataOpenALPR::SetDefaults() {
  TLPRConfigurationEngineData::SetDefaults();
  OpenALPRData.SetDefaults();
}

void TLPRConfigurationEngineDataOpenALPR::Assign(const TLPRConfigurationEngineData& Value) {
  TLPRConfigurationEngineData::Assign(Value);
  if (const auto* openALPR = dynamic_cast<const TLPRConfigurationEngineDataOpenALPR*>(&Value))
    OpenALPRData = openALPR->OpenALPRData;
}

void TLPRConfigurationEngineDataOpenALPR::AnalyzeDiff(const TLPRConfigurationEngineData& NewData,
                                                       std::string& Diff) const {
  TLPRConfigurationEngineData::AnalyzeDiff(NewData, Diff);
  // Against a configuration of another engine, only differences in the base sections are appended.
  if (const auto* openALPR = dynamic_cast<const TLPRConfigurationEngineDataOpenALPR*>(&NewData))
    AppendRecordDiff(OpenALPRData, openALPR->OpenALPRData, Diff);
}

}  // namespace roamlens
