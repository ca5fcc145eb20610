// The camera model's readers of stored and received bytes: the camera record, the manual-events
// text (stored compressed or plain), the status record, the camera lists and the commands that
// carry them. Any input gives a clean answer, and what reads back writes a form that reads back the
// same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "UCamerasLibrary.h"
#include "UFuncoes.h"
#include "UPackedStrings.h"

namespace roamlens {
namespace {

void CheckCamera(const TBytes& data) {
  TCameraData camera;
  if (!camera.Deserialize(data)) return;
  const TBytes stored = camera.Serialize(TCameraDataSerializationMode::cdsFull);
  TCameraData again;
  if (!again.Deserialize(stored) || again.Serialize(TCameraDataSerializationMode::cdsFull) != stored) std::abort();
  // The view form reads the stored manual events back; it never fails the writer.
  camera.Serialize(TCameraDataSerializationMode::cdsView);
  camera.Serialize(TCameraDataSerializationMode::cdsFilters);
}

void CheckManualEvents(std::string_view text) {
  for (bool compressed : {false, true}) {
    const std::string list = compressed ? DecompressTextFromBase64(text) : std::string(text);
    TManualEventArray events;
    const bool read = LoadManualEvents(text, events, compressed);
    // Never more entries than the list has items, and all of them when every event read.
    if (events.size() > static_cast<size_t>(PackedStringsCount(list))) std::abort();
    if (read && events.size() != static_cast<size_t>(GetManualEventsCount(list))) std::abort();
  }
  TCameraData camera;
  camera.Events.ManualEvents = std::string(text);
  camera.Events.MakeLiveViewManualEvents();
}

void CheckStatus(const TBytes& data) {
  TCameraStatusData status;
  if (!status.Deserialize(data)) std::abort();
  const TBytes encoded = status.Serialize();
  TCameraStatusData again;
  if (!again.Deserialize(encoded) || again.Serialize() != encoded) std::abort();
}

void CheckLists(const TBytes& data) {
  TCameraDataList cameras;
  cameras.Deserialize(data);
  TCameraStatusDataList statuses;
  statuses.Deserialize(data);
  // The set command carries the list compressed: feed the input both raw and as that stream.
  TCommCommandSetCameras set;
  TCommParams params;
  params.Deserialize(data);
  set.LoadParams(params);
  TCommParams wrapped;
  wrapped.CreateBytesParam("Cameras", data);
  set.LoadParams(wrapped);
  TCommCommandCameraData one;
  one.LoadParams(params);
}

}  // namespace
}  // namespace roamlens

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const roamlens::TBytes bytes(data, data + size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roamlens::CheckCamera(bytes);
  roamlens::CheckManualEvents(text);
  roamlens::CheckStatus(bytes);
  roamlens::CheckLists(bytes);
  return 0;
}
