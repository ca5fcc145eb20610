/*
 * Writes and reads the engine-block parts that take more than one parameter. A point list is
 * stored as a count "CO" plus "PTX"/"PTY" keys per index, and event actions are stored in both a
 * current and an older form. The reader parses the whole block once at construction and then
 * serves each read only in its matching stage.
 */
#include "UAnalyticsEngineBlocks.h"

namespace roamlens {

const char* const SEngineBlockCount = "CO";
const char* const SEngineBlockEventActions = "EAC";
const char* const SEngineBlockOldEventActions = "AAC";
const char* const SEngineBlockPointX = "PTX";
const char* const SEngineBlockPointY = "PTY";
const char* const SEngineBlockCountOutOfRange = "Item count out of range";

void TEngineBlockWriter::PointCount(const TAnalyticsPointList& Points) {
  // The count is written on its own so that it can precede other fields, ahead of the coordinates.
  Params.CreateIntegerParam(SEngineBlockCount, static_cast<int32_t>(Points.size()));
}

void TEngineBlockWriter::Points(const TAnalyticsPointList& Points) {
  for (size_t i = 0; i < Points.size(); ++i) {
    Params.CreateIntegerParam(engine_block_detail::ItemKey(SEngineBlockPointX, i), Points[i].X);
    Params.CreateIntegerParam(engine_block_detail::ItemKey(SEngineBlockPointY, i), Points[i].Y);
  }
}

TEngineBlockReader::TEngineBlockReader(const TBytes& Data) {
  // A damaged block reads as one without parameters: every entry keeps its default.
  FParams.Deserialize(Data);
}

void TEngineBlockReader::EventActions(TEventActions& Value) {
  // Outside the EventActions stage the value is left untouched.
  if (FStage != TStage::EventActions) return;
  // Both keys are optional, so a block may carry either form or neither.
  const std::string oldText = FParams.ReadStringParam(SEngineBlockOldEventActions, true);
  const TBytes current = FParams.ReadBytesParam(SEngineBlockEventActions, true);
  // Blocks stored before the current form carry only the older text, compressed.
  Value.Deserialize(current, oldText, true);
}

void TEngineBlockReader::Points(TAnalyticsPointList& Points) {
  // Points are read only in the Fields stage; otherwise the list keeps its contents.
  if (FStage != TStage::Fields) return;
  const int32_t count = FParams.ReadIntegerParam(SEngineBlockCount, true, 0);
  // Each point takes two parameters of the block.
  if (!ListCountFits(count, FParams.Count() / 2)) {
    // The list is emptied before raising, so a failed read leaves no stale points behind.
    Points.clear();
    throw EEngineBlockCountError(SEngineBlockCountOutOfRange);
  }
  Points.assign(static_cast<size_t>(count), TPoint{});
  for (size_t i = 0; i < Points.size(); ++i) {
    // Each coordinate is required once the count has been accepted.
    Points[i].X = FParams.ReadIntegerParam(engine_block_detail::ItemKey(SEngineBlockPointX, i));
    Points[i].Y = FParams.ReadIntegerParam(engine_block_detail::ItemKey(SEngineBlockPointY, i));
  }
}

}  // namespace roamlens
