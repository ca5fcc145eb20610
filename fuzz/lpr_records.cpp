// Blocks received for the licence-plate records, plate pictures included, the geometry byte forms,
// the administration records, the bridge instance and catalogue, and whole frames of the
// processing-server, administration and bridge command sets: whatever the bytes, reading and writing
// again answer cleanly. The
// first byte picks the reader, in the order of TLPRSeedReader (tests/lpr/ULPRTestSeeds.h), whose
// tables write the seeds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "UCommandFrameRoundTrip.h"
#include "ULPRBridgeLibrary.h"
#include "ULPRData.h"
#include "ULPRLibrary.h"
#include "ULPRNetworkCommands.h"
#include "ULPRTypes.h"
#include "UVideoEncoding.h"

namespace {

using namespace roamlens;

template <class R>
void Record(const TBytes& Data) {
  R record;
  TRecordSerialization::Deserialize(record, Data);
  TRecordSerialization::Serialize(record);
}

template <class T>
void Object(const TBytes& Data) {
  T object;
  object.Deserialize(Data);
  object.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TBytes bytes(data + 1, data + size);
  switch (data[0] % 28) {
    case 0: Record<TLPRServerHealth>(bytes); break;
    case 1: Record<TLPRServerStatus>(bytes); break;
    case 2: Record<TLPRServerConfig>(bytes); break;
    case 3: Object<TLPRServerAPIKeyDataList>(bytes); break;
    case 4: Object<TLPRServerSessionStatusList>(bytes); break;
    case 5: Object<TLPRCoordinates>(bytes); break;
    case 6: Object<TLPRPlateChar>(bytes); break;
    case 7: Object<TLPREngineProperties>(bytes); break;
    case 8: Object<TLPRLicensePlateMetadata>(bytes); break;
    case 9: Object<TLPRLicensePlateData>(bytes); break;
    case 10: Object<TLPRLicensePlateDataList>(bytes); break;
    case 11: {
      TPointArray points;
      if (BytesToPointArray(bytes, points)) PointArrayToBytes(points);
      break;
    }
    case 12: {
      TPointArray points;
      DeserializePointArrayParams(bytes, points);
      PointArrayToBytes(points);
      break;
    }
    case 13: {
      TRect rect;
      if (BytesToRect(bytes, rect)) RectToBytes(rect);
      break;
    }
    case 14: {
      TLPRListData list;
      list.Deserialize(bytes);
      list.Serialize(true);
      break;
    }
    case 15: Object<TLPRListDataList>(bytes); break;
    case 16: Object<TLPRPlateImportFromFileList>(bytes); break;
    case 17: Object<TLPRPlateCategoryGroupData>(bytes); break;
    case 18: Object<TLPREventData>(bytes); break;
    case 19: Object<TLPRDBData>(bytes); break;
    case 20: Object<TLPRRealtimeMonitorData>(bytes); break;
    case 21: Object<TLPRZoneDBList>(bytes); break;
    case 22: Object<TLPRZoneStatistics>(bytes); break;
    case 23: Object<TLPRBridgeConfigData>(bytes); break;
    case 24: {
      TCommParams params;
      params.Deserialize(bytes);
      TLPRBridgeServicesJSON catalogue;
      catalogue.LoadParams(params);
      TCommParams out;
      catalogue.SaveParams(out);
      break;
    }
    case 25: fuzz::CommandFrameRoundTrip<RegisterLPRNetworkCommands>(bytes); break;
    case 26: fuzz::CommandFrameRoundTrip<RegisterLPRCommands>(bytes); break;
    case 27: fuzz::CommandFrameRoundTrip<RegisterLPRBridgeCommands>(bytes); break;
  }
  return 0;
}
