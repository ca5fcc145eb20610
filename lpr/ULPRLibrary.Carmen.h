#pragma once
// The Carmen engine's configuration: the base sections only; the class tells the engine.

#include "ULPRLibrary.h"

namespace roamlens {

class TLPRConfigurationEngineDataCarmen : public TLPRConfigurationEngineData {};

}  // namespace roamlens
