#pragma once
// Relaying PCM audio from a client through the server to cameras: the audio itself and the two
// answers. The service registers these commands and handles none of them.

#include <string>

#include "UAudioLibrary.h"
#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"

namespace roamlens {

ROAMLENS_ENUM(TRelayErrorCode, reLimitReached)

class TCommCommandRelayOK : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandRelayOK, TCommCommand)
};

// String "ErrorCode": the member's name.
class TCommCommandRelayError : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandRelayError, TCommCommand, ErrorCode)
  TRelayErrorCode ErrorCode = TRelayErrorCode::reLimitReached;
};

// Bytes "Info" (a block of Integer "Channels", "SamplesPerSecond", "BitsPerSample"), Bytes "Data"
// (the Len bytes at Data), DateTime "Timestamp", String "Cameras" (carried unchanged).
//
// Samples of an unknown format must not reach a relay, so loading fails when "Info" does not
// decode or any of the three format values or "Timestamp" is missing or of another kind; values
// read before the failure keep their new values. The loaded samples belong to the command:
// AudioData.Data points into them while it lives (null when there are none).
class TCommCommandRelaySendAudio : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandRelaySendAudio)
  TPCMAudioData AudioData;
  std::string Cameras;

  // False, writing nothing, when Len is negative or Len bytes are announced without Data.
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;

private:
  TBytes FData;
};

// The module's command classes, in registration order.
using TRelayCommands = TCommandList<
    TCommCommandRelayOK,
    TCommCommandRelayError,
    TCommCommandRelaySendAudio>;

// Registers TCommCommandRelayOK, TCommCommandRelayError and TCommCommandRelaySendAudio.
void RegisterRelayCommands();
// Puts RegisterRelayCommands on the command registration list.
void RegisterRelayLibraryStartup();

}  // namespace roamlens
