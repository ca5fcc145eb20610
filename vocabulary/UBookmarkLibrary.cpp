/*
 * Turns bookmark records into parameter blocks and nests them. The stored bookmark's block goes
 * inside the bookmark-with-cameras block, which in turn travels as the "Data" bytes of the set
 * command. The delete command writes its fields straight into the command's parameters. Every
 * reader catches exceptions and answers false, so a reader never raises to its caller.
 */
#include "UBookmarkLibrary.h"

#include "UCommParams.h"
#include "UCommandParamNames.h"

namespace roamlens {

namespace {
// The parameter names written into the blocks. A reader finds a value only under the same name its
// writer used, so Serialize and Deserialize must share these.
const char* const SHashCodeParam = "HashCode";
const char* const STitleParam = "Title";
const char* const SColorParam = "Color";
const char* const SStartDateParam = "StartDate";
const char* const SEndDateParam = "EndDate";
const char* const SRemarksParam = "Remarks";
const char* const SBookmarkParam = "Bookmark";
const char* const SLockRecordingParam = "LockRecording";
const char* const SLockRecordingExpirationEnabledParam = "LockRecordingExpirationEnabled";
const char* const SLockRecordingExpirationParam = "LockRecordingExpiration";
const char* const SLockRecordingsParam = "LockRecordings";
const char* const SRemoveRecordingLocksParam = "RemoveRecordingLocks";
const char* const SBookmarkTitleParam = "BookmarkTitle";
}  // namespace

TBytes TBookmarkDBData::Serialize() const {
  TCommParams params;
  params.CreateStringParam(SHashCodeParam, HashCode);
  params.CreateStringParam(STitleParam, Title);
  params.CreateIntegerParam(SColorParam, Color);
  params.CreateDateTimeParam(SStartDateParam, StartDate);
  params.CreateDateTimeParam(SEndDateParam, EndDate);
  params.CreateStringParam(SRemarksParam, Remarks);
  params.CreateStringParam(SUserParam, User);
  return params.Serialize();
}

bool TBookmarkDBData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    // A block that does not parse stops here, before any field is changed.
    if (!params.Deserialize(Data)) return false;
    HashCode = params.ReadStringParam(SHashCodeParam, true);
    Title = params.ReadStringParam(STitleParam, true);
    Color = params.ReadIntegerParam(SColorParam);
    StartDate = params.ReadDateTimeParam(SStartDateParam);
    EndDate = params.ReadDateTimeParam(SEndDateParam);
    Remarks = params.ReadStringParam(SRemarksParam, true);
    // User is read under the shared user parameter name, not a local one.
    User = params.ReadStringParam(SUserParam, true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TBookmarkData::Serialize() const {
  TCommParams params;
  // The stored bookmark goes in as a block of its own, so it can fail to read without failing this
  // record.
  params.CreateBytesParam(SBookmarkParam, Bookmark.Serialize());
  params.CreateBytesParam(SCamerasParam, Cameras.Serialize());
  params.CreateBooleanParam(SLockRecordingParam, LockRecording);
  params.CreateBooleanParam(SLockRecordingExpirationEnabledParam, LockRecordingExpirationEnabled);
  params.CreateDateTimeParam(SLockRecordingExpirationParam, LockRecordingExpiration);
  params.CreateBytesParam(SLockRecordingsParam, LockRecordings.Serialize());
  return params.Serialize();
}

bool TBookmarkData::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    if (!params.Deserialize(Data)) return false;
    Bookmark.Deserialize(params.ReadBytesParam(SBookmarkParam, true));
    Cameras.Deserialize(params.ReadBytesParam(SCamerasParam, true));
    // The boolean reads are optional and give false when the value is missing.
    LockRecording = params.ReadBooleanParam(SLockRecordingParam, true, false);
    LockRecordingExpirationEnabled = params.ReadBooleanParam(SLockRecordingExpirationEnabledParam, true, false);
    // This is the only read here without a default. When it is missing it raises, and the method
    // returns false after the booleans and the nested blocks have already been read.
    LockRecordingExpiration = params.ReadDateTimeParam(SLockRecordingExpirationParam);
    LockRecordings.Deserialize(params.ReadBytesParam(SLockRecordingsParam, true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetBookmark::SaveParams(TCommParams& Params) const {
  try {
    // The whole bookmark is wrapped as bytes. An exception while serializing it becomes false.
    Params.CreateBytesParam(SDataParam, Data.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetBookmark::LoadParams(TCommParams& Params) {
  try {
    return Data.Deserialize(Params.ReadBytesParam(SDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandDelBookmark::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateStringParam(SHashCodeParam, HashCode);
    // The cameras go last, as a nested string array block.
    Params.CreateBooleanParam(SRemoveRecordingLocksParam, RemoveRecordingLocks);
    Params.CreateStringParam(SBookmarkTitleParam, BookmarkTitle);
    Params.CreateBytesParam(SCamerasParam, Cameras.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandDelBookmark::LoadParams(TCommParams& Params) {
  try {
    HashCode = Params.ReadStringParam(SHashCodeParam, true);
    RemoveRecordingLocks = Params.ReadBooleanParam(SRemoveRecordingLocksParam, true, false);
    BookmarkTitle = Params.ReadStringParam(SBookmarkTitleParam, true);
    // HashCode, the flag and the title keep their new values even when the cameras block then
    // fails.
    return Cameras.Deserialize(Params.ReadBytesParam(SCamerasParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

void RegisterBookmarkCommands() { TBookmarkCommands::Register(); }

void RegisterBookmarkLibraryStartup() { AddCommandRegistrationProc(RegisterBookmarkCommands); }

}  // namespace roamlens
