// The model's readers of stored and received bytes: event data arrays, event lists and notifications,
// event action blocks, the older alarm-action text, the drivers' extra port and parameter arrays,
// the camera connection record, the I/O device and status records and the I/O device commands.
// Any input gives a clean answer (the older text may raise the one conversion error it documents),
// and what reads back writes a form that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "UDeviceDriverTypes.h"
#include "UEventActions.h"
#include "UEventCommands.h"
#include "UEventsLibrary.h"
#include "UIODevicesLibrary.h"
#include "UTypesProtocolo.h"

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

void CheckNotification(const TBytes& data) {
  TClientEventNotificationData notification;
  if (!notification.Deserialize(data)) return;
  const TBytes encoded = notification.Serialize();
  TClientEventNotificationData again;
  if (!again.Deserialize(encoded) || again.Serialize() != encoded) std::abort();
}

void CheckEventListCommand(const TBytes& data) {
  // The frame's "Events" parameter holds a zlib stream; feed the input both raw and as that stream.
  TCommCommandEventList list;
  TCommParams params;
  params.Deserialize(data);
  list.LoadParams(params);
  TCommParams wrapped;
  wrapped.CreateBytesParam(SEventListParam, data);
  list.LoadParams(wrapped);
}

void CheckDriverArrays(const TBytes& data) {
  TDeviceDriverExtraConnectionPortArray ports;
  if (LoadExtraConnectionPortsBytes(ports, data)) {
    TDeviceDriverExtraConnectionPortArray again;
    if (!LoadExtraConnectionPortsBytes(again, SaveExtraConnectionPortsBytes(ports)) || again.size() != ports.size())
      std::abort();
  }
  TDeviceDriverExtraParameterDriverArray drivers;
  if (!LoadExtraParameterDriversBytes(drivers, data)) return;
  TDeviceDriverExtraParameterDriverArray again;
  if (!LoadExtraParameterDriversBytes(again, SaveExtraParameterDriversBytes(drivers)) || again.size() != drivers.size())
    std::abort();
}

void CheckCameraConnection(const TBytes& data) {
  TCameraConnectionData connection;
  if (!connection.Deserialize(data)) return;
  const TBytes encoded = connection.Serialize();
  TCameraConnectionData again;
  if (!again.Deserialize(encoded) || again.Serialize() != encoded) std::abort();
}

void CheckIODevice(const TBytes& data) {
  TIODeviceData device;
  if (device.Deserialize(data)) {
    const TBytes encoded = device.Serialize();
    TIODeviceData again;
    if (!again.Deserialize(encoded) || again.Serialize() != encoded) std::abort();
  }
  TIODeviceStatusDataList list;
  if (list.Deserialize(data)) {
    const TBytes encoded = list.Serialize();
    TIODeviceStatusDataList again;
    if (!again.Deserialize(encoded) || again.Count() != list.Count() || again.Serialize() != encoded) std::abort();
  }
}

void CheckIODeviceCommands(const TBytes& data) {
  // The commands' own readers and the class walks, over the input as a frame's parameter set.
  TCommParams params;
  params.Deserialize(data);
  TCommCommandIODeviceData record;
  record.LoadParams(params);
  TCommCommandIODevicesStatus status;
  status.LoadParams(params);
  TCommCommandIODevicesList list;
  list.LoadParams(params);
  TCommCommandSetIODevicesCommunicationEvent event;
  event.LoadParams(params);
  TCommCommandIODeviceOK ok;
  ok.LoadParams(params);
}

}  // namespace
}  // namespace roamlens

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const roamlens::TBytes bytes(data, data + size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roamlens::CheckEventDataArray(bytes);
  roamlens::CheckEventActions(bytes);
  roamlens::CheckSettings(bytes);
  roamlens::CheckNotification(bytes);
  roamlens::CheckEventListCommand(bytes);
  roamlens::CheckDriverArrays(bytes);
  roamlens::CheckCameraConnection(bytes);
  roamlens::CheckIODevice(bytes);
  roamlens::CheckIODeviceCommands(bytes);
  roamlens::CheckLegacyText(text, false);
  roamlens::CheckLegacyText(text, true);
  return 0;
}
