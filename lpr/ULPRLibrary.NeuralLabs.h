#pragma once
// The NeuralLabs engine's configuration: the base sections only; the class tells the engine.

#include "ULPRLibrary.h"

namespace roamlens {

class TLPRConfigurationEngineDataNeuralLabs : public TLPRConfigurationEngineData {};

}  // namespace roamlens
