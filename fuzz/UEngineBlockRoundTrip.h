#pragma once
// What the fuzz targets of the engine configuration records check for every record they read.

#include "UBaseTypes.h"

namespace roamlens::fuzz {

// Whatever the bytes, reading answers cleanly; a record that read without failure writes a block
// that reads back to the same block.
template <class R>
void EngineBlockRoundTrip(const TBytes& Data) {
  R record;
  if (!record.Deserialize(Data)) {
    record.Serialize();
    return;
  }
  const TBytes written = record.Serialize();
  R again;
  if (!again.Deserialize(written) || again.Serialize() != written) __builtin_trap();
}

}  // namespace roamlens::fuzz
