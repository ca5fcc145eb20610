#pragma once
// What the fuzz targets that take whole command frames check: the frame as a peer's client receives
// it, decoded and turned by the registry into the named class, which loads the block and writes it
// again.

#include <memory>
#include <string>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommandFrames.h"
#include "UCommunicationLibrary.h"

namespace roamlens::fuzz {

// Register fills the registry with the command set once per target.
template <TCommandRegistrationProc Register>
void CommandFrameRoundTrip(const TBytes& Data) {
  static const bool registered = [] {
    Register();
    return true;
  }();
  static_cast<void>(registered);
  std::string name;
  TCommParams params;
  if (DecodeCommandFrame(Data.data(), Data.size(), name, params) <= 0) return;
  std::unique_ptr<TCommCommand> command = CreateCommandFromFrame(name, params);
  if (!command) return;
  TCommParams again;
  command->SaveParams(again);
  again.Serialize();
}

}  // namespace roamlens::fuzz
