#pragma once
// The shared vocabulary of the licence-plate-recognition client: engines, processing modes, sensors,
// session results and reliability grades, and the records in which an LPR processing server reports
// its health, status, API keys and sessions or receives its configuration.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "UEnumNames.h"
#include "UProcessingServerConfig.h"
#include "URecordSerialization.h"
#include "USSLVersionMethod.h"
#include "USerializableLists.h"
#include "UTUID.h"

namespace roamlens {

ROAMLENS_ENUM(TLPREngineType, lprNone, lprKapta, lprCarmen, lprNeuralLabs, lprOpenALPR)
ROAMLENS_ENUM(TLPRProcessingType, lpNone, lpServer, lpEdge, lpEdgeServer)
ROAMLENS_ENUM(TLPRSensorType, lptrVirtual, lptrPhysical, lptrExternal)
ROAMLENS_ENUM(TLPRExternalSensorAction, lpesInstant, lpesStart, lpesStop)
ROAMLENS_ENUM(TLPRActivationType, laNone, laContinuous, laConditionalByPreset)

// The processing server has no result 3: the gap keeps an empty name, so that the ordinal 3 read
// from the wire names no member.
enum class TLPRSessionError : uint8_t {
  lsOK = 0,
  lsNotInitialized = 1,
  lsAlreadyInitialized = 2,
  lsErrorDecoding = 4,
  lsLibraryError = 5,
  lsError = 6,
  lsDiscardedBufferFull = 7
};
inline constexpr std::string_view TLPRSessionErrorMemberNames[] = {
    "lsOK", "lsNotInitialized", "lsAlreadyInitialized", "", "lsErrorDecoding", "lsLibraryError", "lsError",
    "lsDiscardedBufferFull"};
constexpr std::span<const std::string_view> EnumNames(TLPRSessionError) { return TLPRSessionErrorMemberNames; }

ROAMLENS_ENUM(TLPRServerAuthenticationLevel, lalNone, lalAdmin, lalControl)
ROAMLENS_ENUM(TLPRReliability, ccNone, ccLow, ccMedium, ccHigh)

// Health report of an LPR processing server; server balancing compares AverageGlobalCPUUsage.
struct TLPRServerHealth {
  int32_t GlobalCPUUsage = 0;
  int32_t GlobalMemory = 0;
  double AverageGlobalCPUUsage = 0;
  ROAMLENS_FIELDS(GlobalCPUUsage, GlobalMemory, AverageGlobalCPUUsage)
};

// Processing status of one LPR driver towards its server.
struct TLPRServerStatus {
  std::string Address;
  int32_t LostFramesLocal = 0;
  int32_t LostFramesServer = 0;
  int32_t IgnoredFrames = 0;
  int32_t ProcessedFrames = 0;
  int32_t ErrorFrames = 0;
  ROAMLENS_FIELDS(Address, LostFramesLocal, LostFramesServer, IgnoredFrames, ProcessedFrames, ErrorFrames)

  void SetDefaults();
};

// Configuration of an LPR processing server as a client sees it; carried by the commands only.
using TLPRServerConfigGeneral = TProcessingServerConfigGeneral;
using TLPRServerConfigTCPSsl = TProcessingServerConfigTCPSsl;
using TLPRServerConfigTCP = TProcessingServerConfigTCP;

struct TLPRServerConfigSessions {
  int32_t BufferSize = 0;
  ROAMLENS_FIELDS(BufferSize)
};

struct TLPRServerConfigSensors {
  int32_t PhysicalImages = 0;
  int32_t ExternalImages = 0;
  ROAMLENS_FIELDS(PhysicalImages, ExternalImages)
};

struct TLPRServerConfig {
  TLPRServerConfigGeneral General;
  TLPRServerConfigTCP TCP;
  TLPRServerConfigSessions Sessions;
  TLPRServerConfigSensors Sensors;
  ROAMLENS_FIELDS(General, TCP, Sessions, Sensors)
};

// One API key registered on an LPR processing server.
struct TLPRServerAPIKeyData {
  TTUID Key;
  std::string Name;
  std::string Description;
  int32_t Sessions = 0;
  std::string Engines;
  bool Activated = false;
  ROAMLENS_FIELDS(Key, Name, Description, Sessions, Engines, Activated)
};

// One active session on an LPR processing server; the client only carries the figures.
struct TLPRServerSessionStatus {
  std::string Name;
  std::string APIKeyName;
  std::string IP;
  int64_t ProcessedFrames = 0;
  int64_t ProcessedFramesByEngine = 0;
  int64_t LostFrames = 0;
  int64_t ErrorFrames = 0;
  int32_t FPS = 0;
  std::string Resolution;
  std::string LastRecognizedPlate;
  int32_t BufferSize = 0;
  std::string Engine;
  int64_t SessionTime = 0;
  int64_t CPUTime = 0;
  ROAMLENS_FIELDS(Name, APIKeyName, IP, ProcessedFrames, ProcessedFramesByEngine, LostFrames, ErrorFrames, FPS,
                  Resolution, LastRecognizedPlate, BufferSize, Engine, SessionTime, CPUTime)
};

// Both lists keep their items in insertion order.
class TLPRServerAPIKeyDataList : public TSerializableSimpleDataList<TLPRServerAPIKeyData> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

class TLPRServerSessionStatusList : public TSerializableSimpleDataList<TLPRServerSessionStatus> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

}  // namespace roamlens
