#pragma once
// The configuration object of the built-in analytics engine.

#include "UAnalyticsConfigurationDataTelvaris.h"
#include "UAnalyticsEngine.h"

namespace roamlens {

class TAnalyticsEngineConfigurationDataTelvaris
    : public TAnalyticsEngineConfigurationDataOf<TAnalyticsEngineConfigurationDataTelvaris,
                                                 TAnalyticsConfigurationDataTelvaris, TAnalyticsEngineType::atTelvaris> {
public:
  using TAnalyticsEngineConfigurationDataOf::TAnalyticsEngineConfigurationDataOf;
};

}  // namespace roamlens
