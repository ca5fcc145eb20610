#pragma once
// Playing back recorded media from the main server: sessions on one camera and media kind over a
// period and a storage, frames and their metadata by index, the timeline of recordings, still
// pictures at given instants, exports and the days that hold recordings. The service registers
// these commands and handles none of them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UBaseTypes.h"
#include "UCommunicationLibrary.h"
#include "UEnumNames.h"
#include "USerializableLists.h"
#include "UStringArrays.h"
#include "UTUID.h"
#include "UTypes.h"

namespace roamlens {

ROAMLENS_ENUM(TPlaybackErrorCode, peNone, peSessionNotOpened, peErrorReadingFrame, peInternalDatabaseError,
              peDecodingError, peDecryptionError)
ROAMLENS_ENUM(TPlaybackMsgType, pmNone, pmInfo, pmWarning, pmError)
ROAMLENS_ENUM(TPlaybackSessionSnapshotErrorCode, srNone, srSnapshotNotFound, srError)
ROAMLENS_ENUM(TPlaybackSourceStorage, psHotStorage, psColdStorage, psEdgeStorage, psAutoStorage)
ROAMLENS_ENUM(TSnapshotRetrieverResult, srrOK, srrImageNotFound, srrDecodingError, srrDatabaseError)
ROAMLENS_ENUM(TPlaybackGetTimelineDataOperation, tdoStart, tdoContinue)
ROAMLENS_ENUM(TPlaybackTimelineDataResponseType, tdrContainsData, tdrContainsProgress, tdrEnd, tdrError)
// How a playback snapshot is scaled (the LPR configuration vocabulary sends these names).
ROAMLENS_ENUM(TPlaybackSnapshotResizeType, rsFull, rsSizeTo, rsMax)

// The requested period: the last SecondsAgo seconds, or from the initial to the final day and time.
struct TPlaybackTimePeriod {
  int32_t SecondsAgo = 0;
  TDateTime InitialDate;
  TDateTime InitialTime;
  TDateTime FinalDate;
  TDateTime FinalTime;
  ROAMLENS_FIELDS(SecondsAgo, InitialDate, InitialTime, FinalDate, FinalTime)
};

// What a client asks to play.
struct TPlaybackSessionData {
  std::string ID;
  std::string Camera;
  TMediaKind MediaKind = TMediaKind::mkVideo;
  TPlaybackTimePeriod TimePeriod;
  TPlaybackSourceStorage SourceStorage = TPlaybackSourceStorage::psHotStorage;
  ROAMLENS_FIELDS(ID, Camera, MediaKind, TimePeriod, SourceStorage)
};

// The session as opened.
struct TPlaybackSessionInfo {
  TPlaybackSessionData Data;
  int32_t RecordCount = 0;
  TDateTime FirstTimestamp;
  TDateTime LastTimestamp;
  ROAMLENS_FIELDS(Data, RecordCount, FirstTimestamp, LastTimestamp)
};

// One frame's description; FrameType is a raw frame type of the media subsystem.
struct TPlaybackMetadata {
  int64_t FrameNum = 0;
  bool Watermark = false;
  int32_t FrameType = 0;
  TDateTime Timestamp;
  int32_t FPS = 0;
  TDateTime PriorTimestamp;
  TDateTime NextTimestamp;
  ROAMLENS_FIELDS(FrameNum, Watermark, FrameType, Timestamp, FPS, PriorTimestamp, NextTimestamp)
};

// ---- Timeline ------------------------------------------------------------------------------

extern const char* const SUnsupportedDataClass;  // "Unsupported data class"

// An entry of the timeline; the base kind carries nothing.
class TPlaybackTimelineData {
public:
  virtual ~TPlaybackTimelineData() = default;
  virtual void Assign(const TPlaybackTimelineData& /*Data*/) {}
};

// One stretch of recording.
class TPlaybackTimelineRecordingData : public TPlaybackTimelineData {
public:
  TMediaKind MediaKind = TMediaKind::mkVideo;
  int32_t FrameType = 0;
  TDateTime StartTime;
  TDateTime EndTime;

  // Raises Exception "Unsupported data class" unless Data is a recording entry.
  void Assign(const TPlaybackTimelineData& Data) override;
};

// Entries may be null.
using TPlaybackTimelineDataList = std::vector<std::unique_ptr<TPlaybackTimelineData>>;

// The largest timeline a received "CO" may announce: null and other entries carry no block of
// their own, so the parameter count cannot bound it.
constexpr int32_t MaxTimelineEntries = 1000000;

// Integer "CO" (every entry, null ones included) and, for each recording entry at position p, Bytes
// "REC" + (p + 1) holding Integer "TP" = 1, "MK", "FT" and DateTime "ST", "ET". With Compress, the
// block through CompressBytes.
TBytes SerializePlaybackTimelineDataList(const TPlaybackTimelineDataList& List, bool Compress);
// Replaces List by the entries read back; an entry that is missing, of another kind or incomplete
// is left null and makes the result false, the others are still read. A count that is negative or
// above MaxTimelineEntries gives false and an empty list at once.
bool DeserializePlaybackTimelineDataList(TPlaybackTimelineDataList& List, const TBytes& Data, bool Decompress);

// ---- Snapshots and recording days ----------------------------------------------------------

struct TPlaybackSnapshotResponse {
  std::string Camera;
  TBytes Snapshot;
  TSnapshotRetrieverResult Result = TSnapshotRetrieverResult::srrOK;
  ROAMLENS_FIELDS(Camera, Snapshot, Result)
};

class TPlaybackSnapshotResponseList : public TSerializableSimpleDataList<TPlaybackSnapshotResponse> {};

// The days of one camera that hold recordings: String "CAMERA", Integer "COUNT" and DateTime
// "RecordingDays" + index from 0.
struct TPlaybackAvailableDaysCamera {
  std::string Camera;
  std::vector<TDateTime> RecordingDays;

  TBytes Serialize() const;
  // False when the block does not decode, when "COUNT" is missing, negative or beyond what the block
  // holds, or when a day is missing.
  bool Deserialize(const TBytes& Data);
};

class TPlaybackAvailableDaysCameraList : public TSerializableSimpleDataList<TPlaybackAvailableDaysCamera> {
public:
  TBytes ItemToBytes(const TPlaybackAvailableDaysCamera& Item) const override { return Item.Serialize(); }
  bool BytesToItem(TPlaybackAvailableDaysCamera& Item, const TBytes& Data) const override {
    return Item.Deserialize(Data);
  }
};

// ---- Commands ------------------------------------------------------------------------------

class TCommCommandPlaybackOpenSession : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackOpenSession, TCommCommand, SessionData)
  TPlaybackSessionData SessionData;
};

class TCommCommandPlaybackSessionOpened : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackSessionOpened, TCommCommand, SessionInfo)
  TPlaybackSessionInfo SessionInfo;
};

class TCommCommandPlaybackCloseSession : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackCloseSession, TCommCommand)
};

class TCommCommandPlaybackGetFrame : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackGetFrame, TCommCommand, RequestID, FrameIndex, MetadataOnly)
  TTUID RequestID;
  int64_t FrameIndex = 0;
  bool MetadataOnly = false;
};

// Its own three fields, then the request's three.
class TCommCommandPlaybackFrame : public TCommCommandPlaybackGetFrame {
  ROAMLENS_COMMAND(TCommCommandPlaybackFrame, TCommCommandPlaybackGetFrame, ErrorCode, Metadata, Data)
  TPlaybackErrorCode ErrorCode = TPlaybackErrorCode::peNone;
  TPlaybackMetadata Metadata;
  TBytes Data;
};

class TCommCommandPlaybackExtendSession : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackExtendSession, TCommCommand, ExtendToMax, FinalTimestamp)
  bool ExtendToMax = false;
  TDateTime FinalTimestamp;
};

class TCommCommandPlaybackSessionUpdated : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackSessionUpdated, TCommCommand, SessionInfo)
  TPlaybackSessionInfo SessionInfo;
};

class TCommCommandPlaybackSessionMessage : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackSessionMessage, TCommCommand, MsgType, Msg)
  TPlaybackMsgType MsgType = TPlaybackMsgType::pmNone;
  std::string Msg;
};

class TCommCommandPlaybackGetTimelineData : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackGetTimelineData, TCommCommand, Operation, IdentifyFrameType)
  TPlaybackGetTimelineDataOperation Operation = TPlaybackGetTimelineDataOperation::tdoStart;
  bool IdentifyFrameType = false;
};

// Integer "ErrorCode", Integer "ResponseType", "Data" (the timeline, compressed), Integer
// "Progress"; the three Integers are required. The command owns its entries: loading replaces
// (and frees) the earlier ones.
class TCommCommandPlaybackTimelineData : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandPlaybackTimelineData)
  TPlaybackErrorCode ErrorCode = TPlaybackErrorCode::peNone;
  TPlaybackTimelineDataResponseType ResponseType = TPlaybackTimelineDataResponseType::tdrContainsData;
  TPlaybackTimelineDataList Data;
  int32_t Progress = 0;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandPlaybackGetSnapshot : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackGetSnapshot, TCommCommand, RequestID, Timestamp, Width, Height)
  TTUID RequestID;
  TDateTime Timestamp;
  int32_t Width = 0;
  int32_t Height = 0;
};

class TCommCommandPlaybackSnapshot : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackSnapshot, TCommCommand, ErrorCode, RequestID, Timestamp, JPEGSnapshot)
  TPlaybackSessionSnapshotErrorCode ErrorCode = TPlaybackSessionSnapshotErrorCode::srNone;
  TTUID RequestID;
  TDateTime Timestamp;
  TBytes JPEGSnapshot;
};

class TCommCommandPlaybackClearPendingSnapshots : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackClearPendingSnapshots, TCommCommand)
};

// "Cameras" (the string array block), DateTime "RangeStart" and "RangeEnd", String "ExportPath";
// all but "Cameras" required on reading, whose reading gives the result.
class TCommCommandPlaybackExportStart : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandPlaybackExportStart)
  TSerializableStringArray Cameras;
  TDateTime RangeStart;
  TDateTime RangeEnd;
  std::string ExportPath;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// As the start, then Int64 "ExportSize" (required).
class TCommCommandPlaybackExportEnd : public TCommCommandPlaybackExportStart {
  ROAMLENS_COMMAND_NAME(TCommCommandPlaybackExportEnd)
  int64_t ExportSize = 0;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

class TCommCommandPlaybackGetArchivedRecords : public TCommCommand {
  ROAMLENS_COMMAND(TCommCommandPlaybackGetArchivedRecords, TCommCommand, Camera)
  std::string Camera;
};

// String "Camera", "Archive" (the date-time list block).
class TCommCommandPlaybackArchivedRecords : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandPlaybackArchivedRecords)
  std::string Camera;
  TSerializableDateTimeList Archive;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "Cameras": the string array block.
class TCommCommandPlaybackGetAvailableDays : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandPlaybackGetAvailableDays)
  TSerializableStringArray Cameras;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// "List": the list's block, not compressed.
class TCommCommandPlaybackAvailableDays : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandPlaybackAvailableDays)
  TPlaybackAvailableDaysCameraList List;
  bool SaveParams(TCommParams& Params) const override;
  bool LoadParams(TCommParams& Params) override;
};

// The module's command classes, in registration order.
using TPlaybackCommands = TCommandList<
    TCommCommandPlaybackOpenSession,
    TCommCommandPlaybackSessionOpened,
    TCommCommandPlaybackCloseSession,
    TCommCommandPlaybackGetFrame,
    TCommCommandPlaybackFrame,
    TCommCommandPlaybackExtendSession,
    TCommCommandPlaybackSessionUpdated,
    TCommCommandPlaybackSessionMessage,
    TCommCommandPlaybackGetTimelineData,
    TCommCommandPlaybackTimelineData,
    TCommCommandPlaybackGetSnapshot,
    TCommCommandPlaybackSnapshot,
    TCommCommandPlaybackClearPendingSnapshots,
    TCommCommandPlaybackExportStart,
    TCommCommandPlaybackExportEnd,
    TCommCommandPlaybackGetArchivedRecords,
    TCommCommandPlaybackArchivedRecords,
    TCommCommandPlaybackGetAvailableDays,
    TCommCommandPlaybackAvailableDays>;

// Registers the 19 command classes above, in that order.
void RegisterPlaybackCommands();
// Puts RegisterPlaybackCommands on the command registration list.
void RegisterPlaybackLibraryStartup();

}  // namespace roamlens
