/*
 * Resets a driver's server status: Address empty, every frame counter zero.
 */
#include "ULPRTypes.h"

namespace roamlens {

void TLPRServerStatus::SetDefaults() { *this = TLPRServerStatus(); }

}  // namespace roamlens
