// The model's readers of stored and received bytes: event data arrays, event action blocks and the
// older alarm-action text. Any input gives a clean answer (the older text may raise the one
// conversion error it documents), and what reads back writes a form that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "UEventActions.h"
#include "UEventsLibrary.h"

namespace roamlens {
namespace {

void CheckEventDataArray(const TBytes& data) {
  TEventDataArray events;
  if (!DeserializeEventDataArray(events, data)) return;
  const TBytes encoded = SerializeEventDataArray(events);
  TEventDataArray again;
  if (!DeserializeEventDataArray(again, encoded) || again.size() != events.size() ||
      SerializeEventDataArray(again) != encoded)
    std::abort();
}

void CheckEventActions(const TBytes& data) {
  TEventActions actions;
  if (!actions.Deserialize(data)) return;
  const TBytes encoded = actions.Serialize();
  TEventActions again;
  if (!again.Deserialize(encoded) || again.Serialize() != encoded) std::abort();
}

void CheckLegacyText(std::string_view text, bool decompress) {
  TEventActions actions;
  try {
    if (!actions.Deserialize(text, decompress)) std::abort();
  } catch (const EEventActionsConversionError&) {
    if (!actions.Actions.empty()) std::abort();
  }
}

void CheckSettings(const TBytes& data) {
  TEventActionPlaySoundData sound;
  TEventActionShowPlaybackLoopData loop;
  TEventActionShowSnapshotsData snapshots;
  TEventActionShowObjectsData objects;
  TEventActionSendMessageData message;
  TEventActionRequestAcknowledgeData ack;
  // A block with two parameters of one name fails every lookup: false is a clean answer too.
  sound.Deserialize(data);
  loop.Deserialize(data);
  snapshots.Deserialize(data);
  objects.Deserialize(data);
  message.Deserialize(data);
  ack.Deserialize(data);
}

}  // namespace
}  // namespace roamlens

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const roamlens::TBytes bytes(data, data + size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roamlens::CheckEventDataArray(bytes);
  roamlens::CheckEventActions(bytes);
  roamlens::CheckSettings(bytes);
  roamlens::CheckLegacyText(text, false);
  roamlens::CheckLegacyText(text, true);
  return 0;
}
