// Parameter blocks from a peer: any bytes give a clean answer, and whatever decodes encodes again
// to a block that decodes to the same set.
#include <cstdint>
#include <cstdlib>

#include "UCommParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roamlens::TCommParams params;
  if (!params.Deserialize(data, size)) {
    if (params.Count() != 0) std::abort();
    return 0;
  }
  const roamlens::TBytes encoded = params.Serialize();
  roamlens::TCommParams again;
  if (!again.Deserialize(encoded) || again.Count() != params.Count() || again.Serialize() != encoded) std::abort();
  for (size_t i = 0; i < params.Count(); ++i) {
    try {
      params.ParamType(params.Param(i).Name());
    } catch (const roamlens::EDuplicateParamName&) {
    }
  }
  return 0;
}
