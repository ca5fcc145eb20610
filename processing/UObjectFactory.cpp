#include "UObjectFactory.h"

#include <algorithm>

namespace roamlens {

const char* const KMsgNoFactoryThreads = "No factory threads";
const char* const KMsgFactoryEnding = "Factory thread is ending";

int32_t ClampFactoryThreads(int32_t Value) { return std::clamp(Value, 1, FactoryThreadsMax); }

}  // namespace roamlens
