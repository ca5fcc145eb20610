#pragma once
// Bookmarks: a titled, coloured marker over a period of recording on a set of cameras, which may
// also lock the marked recordings against deletion, with or without an expiry. The records travel
// only in their own compact blocks. The service registers these commands and handles none of them.

#include <string>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "URegistrationCommands.h"
#include "UStringArrays.h"

namespace roamlens {

// The bookmark as stored.
struct TBookmarkDBData {
  // The bookmark's identifying key.
  std::string HashCode;
  std::string Title;
  TColor Color = 0;
  TDateTime StartDate;
  TDateTime EndDate;
  std::string Remarks;
  // Who made it.
  std::string User;

  // String "HashCode", "Title", Integer "Color", DateTime "StartDate", "EndDate", String
  // "Remarks", "User".
  TBytes Serialize() const;
  // False when the bytes are no block, or at the first of "Color", "StartDate", "EndDate" that is
  // missing or of another kind (what was read before keeps its new value); texts default to empty.
  bool Deserialize(const TBytes& Data);
};

// A bookmark with its cameras and recording lock.
struct TBookmarkData {
  TBookmarkDBData Bookmark;
  TSerializableStringArray Cameras;
  bool LockRecording = false;
  bool LockRecordingExpirationEnabled = false;
  TDateTime LockRecordingExpiration;
  TSerializableStringArray LockRecordings;

  // Bytes "Bookmark", "Cameras", Boolean "LockRecording", "LockRecordingExpirationEnabled",
  // DateTime "LockRecordingExpiration", Bytes "LockRecordings".
  TBytes Serialize() const;
  // False when the bytes are no block or "LockRecordingExpiration" is missing or of another kind;
  // the nested blocks are read for what they hold without deciding the result.
  bool Deserialize(const TBytes& Data);
};

// Bytes "Data": the bookmark's block, whose reading is the result.
class TCommCommandSetBookmark : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandSetBookmark)
  TBookmarkData Data;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// String "ErrorMsg", then "OK" as the String "True" or "False".
class TCommCommandSetBookmarkOK : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TCommCommandSetBookmarkOK, TCommCommandStringOK, ErrorMsg)
  std::string ErrorMsg;
};

// String "HashCode", Boolean "RemoveRecordingLocks", String "BookmarkTitle", Bytes "Cameras". All
// optional; the result is whether "Cameras" holds a string array block.
class TCommCommandDelBookmark : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandDelBookmark)
  std::string HashCode;
  bool RemoveRecordingLocks = false;
  std::string BookmarkTitle;
  TSerializableStringArray Cameras;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// String "RegistrationError": the member's name.
class TCommCommandDelBookmarkOK : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TCommCommandDelBookmarkOK, TCommCommandRegistrationResult)
};

// The module's command classes, in registration order.
using TBookmarkCommands = TCommandList<
    TCommCommandSetBookmark,
    TCommCommandSetBookmarkOK,
    TCommCommandDelBookmark,
    TCommCommandDelBookmarkOK>;

// Registers the four command classes above, in that order.
void RegisterBookmarkCommands();
// Puts RegisterBookmarkCommands on the command registration list.
void RegisterBookmarkLibraryStartup();

}  // namespace roamlens
