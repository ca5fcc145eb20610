/*
 * Builds each status record's key from its type ordinal and its name, and orders list items by
 * that key without regard to case. The list moves as one compressed block inside the data command.
 */
#include "UClientObjectStatusLibrary.h"

#include "URegistrationCommands.h"
#include "UText.h"

namespace roamlens {

std::string TClientObjectStatus::ID() const {
  // The cast gives the enum's ordinal, so two records of one type and one name share an ID.
  return std::to_string(static_cast<int32_t>(ObjectType)) + "_" + ObjectName;
}

int TClientObjectStatusList::Compare(const TClientObjectStatus& Left, const TClientObjectStatus& Right) const {
  return AnsiCompareText(Left.ID(), Right.ID());
}

bool TCommCommandClientObjectStatusData::SaveParams(TCommParams& Params) const {
  return SaveCompressedList(Params, SListParam, List);
}

bool TCommCommandClientObjectStatusData::LoadParams(TCommParams& Params) {
  return LoadCompressedList(Params, SListParam, List);
}

void RegisterClientObjectStatusCommands() { TClientObjectStatusCommands::Register(); }

void RegisterClientObjectStatusLibraryStartup() { AddCommandRegistrationProc(RegisterClientObjectStatusCommands); }

}  // namespace roamlens
