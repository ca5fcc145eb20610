/*
 * Encodes playback timelines, the recording days of each camera, and the export, archive and
 * available-days commands as parameter blocks. A timeline list becomes one block holding a count
 * and one nested block per position, keyed from 1. Each entry is tagged with a kind so the reader
 * can rebuild the right entry type. The timeline data command sends that block compressed. The
 * days block numbers its dates from 0 and checks its count against the parameters actually
 * present. The export end command adds a size to the start command's parameters.
 */
#include "UPlaybackLibrary.h"

#include <string>

#include "UCommandParamNames.h"
#include "UEnumParams.h"
#include "UExceptions.h"
#include "UFuncoes.h"

namespace roamlens {

// The message raised when Assign receives an entry of another class.
const char* const SUnsupportedDataClass = "Unsupported data class";

namespace {
// The short keys of one timeline entry's block. Only the recording kind, 1, is ever written or
// accepted.
const char* const STimelineKind = "TP";
const char* const STimelineMediaKind = "MK";
const char* const STimelineFrameType = "FT";
const char* const STimelineStartTime = "ST";
const char* const STimelineEndTime = "ET";
constexpr int32_t TimelineRecordingKind = 1;

// The keys of the recording days block. A day's key is RecordingDays followed by its index from 0,
// as in RecordingDays0.
const char* const SDaysCamera = "CAMERA";
const char* const SDaysCount = "COUNT";
const char* const SDaysItem = "RecordingDays";

const char* const SErrorCodeParam = "ErrorCode";
const char* const SResponseTypeParam = "ResponseType";
const char* const SProgressParam = "Progress";
const char* const SRangeStartParam = "RangeStart";
const char* const SRangeEndParam = "RangeEnd";
const char* const SExportPathParam = "ExportPath";
const char* const SExportSizeParam = "ExportSize";
const char* const SCameraParam = "Camera";
const char* const SArchiveParam = "Archive";

// The key of the entry at Position: the timeline counts its keys from 1.
std::string TimelineRecordName(size_t Position) { return ListRecordName(static_cast<int32_t>(Position + 1)); }

// Rebuilds one entry from its nested block. Empty bytes, a kind other than recording, or a missing
// field each give null instead of an entry.
std::unique_ptr<TPlaybackTimelineData> TimelineEntryFromBytes(const TBytes& Data) {
  if (Data.empty()) return nullptr;
  try {
    TCommParams params;
    // The parse result is not checked. A block that did not parse has no kind, which reads as 0
    // and returns null.
    params.Deserialize(Data);
    if (params.ReadIntegerParam(STimelineKind, true, 0) != TimelineRecordingKind) return nullptr;
    auto entry = std::make_unique<TPlaybackTimelineRecordingData>();
    entry->MediaKind = ReadEnumOrdinalParam<TMediaKind>(params, STimelineMediaKind);
    // The frame type and both times are required. A missing one raises, and the catch returns
    // null.
    entry->FrameType = params.ReadIntegerParam(STimelineFrameType);
    entry->StartTime = params.ReadDateTimeParam(STimelineStartTime);
    entry->EndTime = params.ReadDateTimeParam(STimelineEndTime);
    return entry;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

void TPlaybackTimelineRecordingData::Assign(const TPlaybackTimelineData& Data) {
  // Only a recording entry can be copied. Any other class raises before a single field changes.
  const auto* source = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Data);
  if (!source) throw Exception(SUnsupportedDataClass);
  MediaKind = source->MediaKind;
  FrameType = source->FrameType;
  StartTime = source->StartTime;
  EndTime = source->EndTime;
}

TBytes SerializePlaybackTimelineDataList(const TPlaybackTimelineDataList& List, bool Compress) {
  TCommParams params;
  // The count is the list's full size, including entries skipped below, so the reader looks for a
  // key at every position.
  params.CreateIntegerParam(SListCount, static_cast<int32_t>(List.size()));
  for (size_t p = 0; p < List.size(); ++p) {
    const auto* entry = dynamic_cast<const TPlaybackTimelineRecordingData*>(List[p].get());
    // Entries of another class, and null entries, are left out but keep their position, so key p +
    // 1 is simply absent.
    if (!entry) continue;
    TCommParams item;
    item.CreateIntegerParam(STimelineKind, TimelineRecordingKind);
    CreateEnumOrdinalParam(item, STimelineMediaKind, entry->MediaKind);
    item.CreateIntegerParam(STimelineFrameType, entry->FrameType);
    item.CreateDateTimeParam(STimelineStartTime, entry->StartTime);
    item.CreateDateTimeParam(STimelineEndTime, entry->EndTime);
    // Position 0 goes under key 1, and position 4 under key 5.
    params.CreateBytesParam(TimelineRecordName(p), item.Serialize());
  }
  const TBytes& block = params.Serialize();
  // The timeline data command passes true; passing false returns the raw block.
  return Compress ? CompressBytes(block) : block;
}

bool DeserializePlaybackTimelineDataList(TPlaybackTimelineDataList& List, const TBytes& Data, bool Decompress) {
  try {
    // The list is emptied first, so a later failure leaves it either empty or partly filled.
    List.clear();
    TCommParams params;
    params.Deserialize(Decompress ? DecompressBytes(Data) : Data);
    // A missing count reads as 0 and gives an empty list with a true result.
    const int32_t count = params.ReadIntegerParam(SListCount, true, 0);
    // A count that is negative or above MaxTimelineEntries is rejected before the resize, which
    // bounds how much a count can allocate.
    if (count < 0 || count > MaxTimelineEntries) return false;
    List.resize(static_cast<size_t>(count));
    bool complete = true;
    for (size_t p = 0; p < List.size(); ++p) {
      // Every position is filled even after a failure, so entries that did read are kept and null
      // marks those that did not.
      List[p] = TimelineEntryFromBytes(params.ReadBytesParam(TimelineRecordName(p), true));
      complete = complete && List[p] != nullptr;
    }
    // With 3 entries and a damaged key 2, List holds an entry, null, and an entry, and the result
    // is false.
    return complete;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TPlaybackAvailableDaysCamera::Serialize() const {
  try {
    TCommParams params;
    params.CreateStringParam(SDaysCamera, Camera);
    // The count goes first, and the days follow under keys from RecordingDays0 upward.
    params.CreateIntegerParam(SDaysCount, static_cast<int32_t>(RecordingDays.size()));
    for (size_t i = 0; i < RecordingDays.size(); ++i)
      params.CreateDateTimeParam(SDaysItem + std::to_string(i), RecordingDays[i]);
    return params.Serialize();
  } catch (const std::exception&) {
    // A failure gives empty bytes instead of a partial block.
    return TBytes();
  }
}

bool TPlaybackAvailableDaysCamera::Deserialize(const TBytes& Data) {
  try {
    TCommParams params;
    if (!params.Deserialize(Data)) return false;
    Camera = params.ReadStringParam(SDaysCamera, true);
    // The count is required. When it is missing it raises, and false returns with Camera already
    // replaced.
    const int32_t count = params.ReadIntegerParam(SDaysCount);
    // Every day is a parameter of its own: a larger count cannot be met and sizes nothing.
    if (count < 0 || static_cast<size_t>(count) > params.Count()) return false;
    // The days are read into a local vector and only then moved in, so a missing day leaves
    // RecordingDays as it was.
    std::vector<TDateTime> days(static_cast<size_t>(count));
    for (size_t i = 0; i < days.size(); ++i) days[i] = params.ReadDateTimeParam(SDaysItem + std::to_string(i));
    RecordingDays = std::move(days);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Commands ------------------------------------------------------------------------------

bool TCommCommandPlaybackTimelineData::SaveParams(TCommParams& Params) const {
  try {
    CreateEnumOrdinalParam(Params, SErrorCodeParam, ErrorCode);
    CreateEnumOrdinalParam(Params, SResponseTypeParam, ResponseType);
    // The timeline travels compressed inside "Data".
    Params.CreateBytesParam(SDataParam, SerializePlaybackTimelineDataList(Data, true));
    Params.CreateIntegerParam(SProgressParam, Progress);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackTimelineData::LoadParams(TCommParams& Params) {
  try {
    ErrorCode = ReadEnumOrdinalParam<TPlaybackErrorCode>(Params, SErrorCodeParam);
    ResponseType = ReadEnumOrdinalParam<TPlaybackTimelineDataResponseType>(Params, SResponseTypeParam);
    // Progress is required. All three values are read before the timeline, so a missing one leaves
    // Data untouched.
    Progress = Params.ReadIntegerParam(SProgressParam);
    // The timeline's completeness decides the result.
    return DeserializePlaybackTimelineDataList(Data, Params.ReadBytesParam(SDataParam, true), true);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackExportStart::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SCamerasParam, Cameras.Serialize());
    Params.CreateDateTimeParam(SRangeStartParam, RangeStart);
    Params.CreateDateTimeParam(SRangeEndParam, RangeEnd);
    Params.CreateStringParam(SExportPathParam, ExportPath);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackExportStart::LoadParams(TCommParams& Params) {
  try {
    RangeStart = Params.ReadDateTimeParam(SRangeStartParam);
    RangeEnd = Params.ReadDateTimeParam(SRangeEndParam);
    // The dates and the path are read without the optional flag, while the cameras come in as
    // optional bytes.
    ExportPath = Params.ReadStringParam(SExportPathParam);
    // The cameras are read last, and they decide the result.
    return Cameras.Deserialize(Params.ReadBytesParam(SCamerasParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackExportEnd::SaveParams(TCommParams& Params) const {
  try {
    // The start command's four parameters come first. If they fail, the size is never written.
    if (!TCommCommandPlaybackExportStart::SaveParams(Params)) return false;
    Params.CreateInt64Param(SExportSizeParam, ExportSize);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackExportEnd::LoadParams(TCommParams& Params) {
  try {
    // The size is read before the shared fields, so a missing size leaves those fields unread.
    ExportSize = Params.ReadInt64Param(SExportSizeParam);
    return TCommCommandPlaybackExportStart::LoadParams(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackArchivedRecords::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateStringParam(SCameraParam, Camera);
    // The archive nests as an object parameter, and its saving decides the result.
    return SaveObjectParam(Params, SArchiveParam, Archive);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackArchivedRecords::LoadParams(TCommParams& Params) {
  try {
    Camera = Params.ReadStringParam(SCameraParam, true);
    return LoadObjectParam(Params, SArchiveParam, Archive);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackGetAvailableDays::SaveParams(TCommParams& Params) const {
  // The camera list nests under the shared cameras parameter name.
  return SaveObjectParam(Params, SCamerasParam, Cameras);
}

// The nested result is the result: a block that does not read is no success.
bool TCommCommandPlaybackGetAvailableDays::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SCamerasParam, Cameras);
}

bool TCommCommandPlaybackAvailableDays::SaveParams(TCommParams& Params) const {
  return SaveObjectParam(Params, SListParamName, List);
}

// The nested result is the result: a broken item is no success.
bool TCommCommandPlaybackAvailableDays::LoadParams(TCommParams& Params) {
  return LoadObjectParam(Params, SListParamName, List);
}

void RegisterPlaybackCommands() { TPlaybackCommands::Register(); }

void RegisterPlaybackLibraryStartup() { AddCommandRegistrationProc(RegisterPlaybackCommands); }

}  // namespace roamlens
