/*
 * Builds fixed camera values for the camera suites. SomeTUID fills an identifier's bytes with
 * consecutive values from a seed. SampleGeneral uses it for the camera and group identifiers and
 * sets the general and connection fields, credentials included.
 */
#pragma once
// Sample camera values for the camera suites: every value differs from what an empty block reads.

#include <cstddef>
#include <cstdint>

#include "UCamerasLibrary.h"

namespace roamlens::model_test {

inline TTUID SomeTUID(uint8_t seed) {
  TTUID t;
  // The cast wraps each byte modulo 256, so seed 1 gives 1, 2, 3 and seed 50 gives 50, 51, 52.
  // Their first bytes differ, so the camera and group identifiers never match.
  for (size_t i = 0; i < t.Bytes.size(); ++i) t.Bytes[i] = static_cast<uint8_t>(seed + i);
  return t;
}

inline TCameraDataGeneral SampleGeneral() {
  TCameraDataGeneral g;
  g.TUID = SomeTUID(1);
  g.Name = "Lobby";
  g.Description = "entrance";
  g.Model = "M";
  g.Firmware = "2.0";
  g.Channel = 4;
  g.Shortcut = "L";
  g.Latitude = -23.5f;
  g.Longitude = -46.6f;
  g.Memo = "memo";
  g.Directory = "/rec";
  g.Activate = false;
  g.Group = SomeTUID(50);
  g.Connection.Address = "10.0.0.9";
  g.Connection.Port = 8080;
  g.Connection.ExtraPorts = {{true, "RTSP", 554}};
  g.Connection.Username = TSafeString::FromText("admin");
  g.Connection.Password = TSafeString::FromText("p\xC3\xA4ss");
  g.Connection.UseSSL = true;
  g.Connection.Timeout = 5000;
  g.Connection.Transport = TTransportType::ttUDP;
  return g;
}

}  // namespace roamlens::model_test
