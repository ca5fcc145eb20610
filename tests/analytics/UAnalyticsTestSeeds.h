#pragma once
// Seeds of fuzz/analytics_records: when ROAMLENS_FUZZ_SEED_DIR names a folder, the blocks of the
// round-trip tables are written there, each as the byte that selects the reader, then the bytes.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UFuzzSeeds.h"

namespace roamlens::testkit {

// The reader a seed is meant for; the fuzz target dispatches on the same numbers.
enum class TAnalyticsSeedReader : uint8_t {
  PropertyList = 0,
  Object = 1,
  ObjectsList = 2,
  Counter = 3,
  Zone = 4,
  CounterList = 5,
  ZoneList = 6,
  // One more byte, the event type, then the event's block.
  Event = 7,
  // An objects list handed to a resolver twice.
  Resolver = 8,
  // One more byte, the kind code, then the property's block.
  Property = 9,
  // A whole frame of the processing-server command set: name and parameter block.
  ProcessingCommandFrame = 10,
  // A whole frame of the analytics configuration command set.
  ConfigurationCommandFrame = 11,
  // The configuration records and their lists.
  ConfigurationData = 12,
  ConfigurationDataList = 13,
  Status = 14,
  StatusList = 15,
  Camera = 16,
  CameraList = 17,
  Options = 18,
};

inline void WriteAnalyticsSeed(TAnalyticsSeedReader Reader, const std::string& Name, const TBytes& Data) {
  WriteFuzzSeed(static_cast<uint8_t>(Reader), Name, Data);
}

}  // namespace roamlens::testkit
