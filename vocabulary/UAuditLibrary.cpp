/*
 * Writes and reads the audit search batch, which carries the server identifier as text and the
 * record list as one compressed block, and queues the registration of the module's commands.
 */
#include "UAuditLibrary.h"

#include "UCommandParamNames.h"

namespace roamlens {

namespace {
}  // namespace

bool TCommCommandAuditSearchData::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateStringParam(SServerIDParam, ServerID);
    SaveCompressedList(Params, SListParamName, RecordList);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandAuditSearchData::LoadParams(TCommParams& Params) {
  try {
    ServerID = Params.ReadStringParam(SServerIDParam, true);
    // The server identifier is assigned even when the list then fails to load. An exception while
    // reading gives false.
    return LoadCompressedList(Params, SListParamName, RecordList);
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterAuditCommands() { TAuditCommands::Register(); }

void RegisterAuditLibraryStartup() { AddCommandRegistrationProc(RegisterAuditCommands); }

}  // namespace roamlens
