#pragma once
// Seeds of fuzz/lpr_records: when ROAMLENS_FUZZ_SEED_DIR names a folder, the blocks of the round-trip
// tables are written there, each as the byte that selects the reader, then the bytes.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UFuzzSeeds.h"

namespace roamlens::testkit {

// The reader a seed is meant for; the fuzz target dispatches on the same numbers.
enum class TLPRSeedReader : uint8_t {
  ServerHealth = 0,
  ServerStatus = 1,
  ServerConfig = 2,
  APIKeyList = 3,
  SessionList = 4,
  Coordinates = 5,
  PlateChar = 6,
  EngineProperties = 7,
  Metadata = 8,
  PlateData = 9,
  PlateList = 10,
  PointArray = 11,
  PointArrayParams = 12,
  Rect = 13,
  ListData = 14,
  ListDataList = 15,
  PlateImportList = 16,
  CategoryGroup = 17,
  EventData = 18,
  DBData = 19,
  RealtimeMonitor = 20,
  ZoneList = 21,
  ZoneStatistics = 22,
  BridgeInstance = 23,
  BridgeCatalogue = 24,
  // A whole frame of the processing-server command set: name and parameter block.
  ProcessingCommandFrame = 25,
  // Whole frames of the administration and of the bridge command sets.
  AdministrationCommandFrame = 26,
  BridgeCommandFrame = 27,
};

inline void WriteLPRSeed(TLPRSeedReader Reader, const std::string& Name, const TBytes& Data) {
  WriteFuzzSeed(static_cast<uint8_t>(Reader), Name, Data);
}

}  // namespace roamlens::testkit
