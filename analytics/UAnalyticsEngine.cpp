/*
 * Writes and reads the base engine configuration's picture size as parameters. Also picks the
 * configuration class for an engine type, which is the factory the receiving side calls before
 * reading the rest of the bytes.
 */
#include "UAnalyticsEngine.h"

#include "UTAnalyticsEngineTelvaris.h"
#include "UTAnalyticsEngineVCA.h"

namespace roamlens {

const char* const SEngineConfigurationData = "Data";
const char* const SEngineConfigurationWidth = "WID";
const char* const SEngineConfigurationHeight = "HEI";
const char* const SInvalidConfigurationDataClass = "Invalid configuration data class";

bool TAnalyticsEngineConfigurationData::SaveParams(TCommParams& Params) const {
  return Guarded([&] {
    // The parameters are created unconditionally, so the false result comes only from a write that
    // raises.
    Params.CreateIntegerParam(SEngineConfigurationWidth, Width);
    Params.CreateIntegerParam(SEngineConfigurationHeight, Height);
    return true;
  });
}

bool TAnalyticsEngineConfigurationData::LoadParams(TCommParams& Params) {
  return Guarded([&] {
    // Width is assigned before Height is read, so a block lacking "HEI" still changes Width.
    Width = Params.ReadIntegerParam(SEngineConfigurationWidth);
    Height = Params.ReadIntegerParam(SEngineConfigurationHeight);
    return true;
  });
}

void TAnalyticsEngineConfigurationData::Assign(const TAnalyticsEngineConfigurationData& Source) {
  // Only the size is copied here; an engine class copies its record first and then calls this.
  Width = Source.Width;
  Height = Source.Height;
}

std::unique_ptr<TAnalyticsEngineConfigurationData> TAnalyticsEngineConfigurationData::Clone() const {
  // This makes a base object; engine classes override Clone to keep their own class.
  auto copy = std::make_unique<TAnalyticsEngineConfigurationData>();
  copy->Assign(*this);
  return copy;
}

std::unique_ptr<TAnalyticsEngineConfigurationData> CreateEngineConfigurationData(TAnalyticsEngineType EngineType) {
  switch (EngineType) {
    case TAnalyticsEngineType::atTelvaris: return std::make_unique<TAnalyticsEngineConfigurationDataTelvaris>();
    case TAnalyticsEngineType::atVCA: return std::make_unique<TAnalyticsEngineConfigurationDataVCA>();
    case TAnalyticsEngineType::atVCACore: return std::make_unique<TAnalyticsEngineConfigurationDataVCACore>();
    // atNone breaks out to the nullptr below, as does any value not listed.
    case TAnalyticsEngineType::atNone: break;
  }
  return nullptr;
}

std::unique_ptr<TAnalyticsEngineConfigurationData> CreateEngineConfigurationData(int32_t EngineType) {
  // Checked as a whole Integer: a large ordinal must not wrap onto an engine.
  if (!EnumOrdinalIsMember<TAnalyticsEngineType>(EngineType)) return nullptr;
  return CreateEngineConfigurationData(static_cast<TAnalyticsEngineType>(EngineType));
}

}  // namespace roamlens
