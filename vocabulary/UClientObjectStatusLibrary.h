#pragma once
// Client object status: a client reports the status of system objects as it sees them (one
// integer per object), and a server asks a client to start such reporting. The service registers
// these commands and handles none of them.

#include <cstdint>
#include <string>

#include "UCommunicationLibrary.h"
#include "UEventsLibrary.h"
#include "USerializableLists.h"

namespace roamlens {

// One object's status; travels field by field, "ObjectType" as the member's name.
struct TClientObjectStatus {
  TSystemObjectType ObjectType = TSystemObjectType::soUnknown;
  std::string ObjectName;
  // As the client defines it.
  int32_t ObjectStatus = 0;

  // The record's key: the decimal ordinal of ObjectType, "_", ObjectName (a camera named Gate
  // gives "1_Gate"). The only place where the ordinal is used.
  std::string ID() const;

  ROAMLENS_FIELDS(ObjectType, ObjectName, ObjectStatus)
};

// Created unsorted: items keep the order in which they were added. Sorted (by Sort or the sorted
// option), items go by their ID texts ignoring case, the ordinal compared as text ("10_Dock"
// before "2_Gate").
class TClientObjectStatusList : public TSerializableSimpleDataList<TClientObjectStatus> {
public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;

  int Compare(const TClientObjectStatus& Left, const TClientObjectStatus& Right) const override;
};

class TCommCommandSetClientObjectStatusMonitor : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandSetClientObjectStatusMonitor, TCommCommand)
};

// Bytes "List": the list's block, compressed. A missing "List" or one that does not inflate loads
// as an empty list (true); otherwise the result is the list's.
class TCommCommandClientObjectStatusData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandClientObjectStatusData)
  TClientObjectStatusList List;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

using TClientObjectStatusCommands =
    TCommandList<TCommCommandSetClientObjectStatusMonitor, TCommCommandClientObjectStatusData>;

// Registers TClientObjectStatusCommands.
void RegisterClientObjectStatusCommands();
// Puts RegisterClientObjectStatusCommands on the command registration list.
void RegisterClientObjectStatusLibraryStartup();

}  // namespace roamlens
