/*
 * Defines the texts that the factory templates raise with EObjectFactory.
 */
#include "UObjectFactory.h"

namespace roamlens {

// Raised by a group that has no threads to build on.
const char* const KMsgNoFactoryThreads = "No factory threads";
// Raised by Send from another thread once the thread is marked terminated.
const char* const KMsgFactoryEnding = "Factory thread is ending";

}  // namespace roamlens
