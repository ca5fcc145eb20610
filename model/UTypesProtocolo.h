#pragma once
// The camera connection record that the LPR and video-analytics configuration commands carry (Bytes
// "Data"): everything a processing driver needs to reach the camera whose video it processes, in a
// parameter block with three-letter keys. The drivers copy what they use into their own smaller
// records, TLPRConnectionData and TAnalyticsConnectionData.

#include <cstdint>
#include <string>

#include "UBaseTypes.h"
#include "UCamerasLibrary.h"
#include "UDeviceDriverTypes.h"
#include "UTypes.h"

namespace roamlens {

// A new record starts with every field empty, False or 0. The password is carried as the caller
// stored it: this record neither encrypts nor decrypts it.
struct TCameraConnectionData {
  std::string Name;                                   // "NAM"
  std::string Model;                                  // "MDL"
  std::string Firmware;                               // "FWE"
  int32_t VideoPort = 0;                              // "VPT" (required on reading)
  std::string Address;                                // "ADS"
  int32_t Port = 0;                                   // "PRT" (required)
  TDeviceDriverExtraConnectionPortArray ExtraPorts;   // "EXP": the array alone in a block
  bool UseSSL = false;                                // "SSL"
  std::string User;                                   // "USR"
  std::string Password;                               // "PWD"
  TBytes Fingerprint;                                 // "FGP"
  uint32_t Timeout = 0;                               // "TMO", Cardinal (required)
  TTransportType Transport = TTransportType::ttAuto;  // "TPT", Integer ordinal (required)
  TMediaProfileData Profile;                          // "PFE": the record's field-by-field block
  bool UseRelay = false;                              // "URY"
  bool UseRelayMulticast = false;                     // "URM"
  TCameraDataPTZ PTZ;                                 // the PTZ section's keys behind "PTZ", full mode
  std::string AnalyticsCameraID;                      // "AID"
  int32_t AnalyticsProcessType = 0;                   // "APT" (required)
  std::string LPRCameraID;                            // "LID"
  int32_t LPRProcessType = 0;                         // "LPT" (required)
  TDeviceDriverExtraParameterDriverArray ExtraParameters;  // "EPM": the array alone in a block

  // The block; empty bytes when anything fails. Never raises.
  TBytes Serialize() const;
  // Reads the keys in their order ("PFE" last). Strings, Booleans and bytes are lenient; a missing
  // or mistyped required number ends the reading there with false, keeping the fields read before
  // it. Otherwise the result of the profile's decoding. Never raises.
  bool Deserialize(const TBytes& Data);
};

// What an analytics driver keeps of its camera's connection.
struct TAnalyticsConnectionData {
  std::string Model;
  std::string Firmware;
  std::string Address;
  int32_t Port = 0;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  bool UseSSL = false;
  std::string User;
  std::string Password;
  int32_t VideoPort = 0;
  int32_t ProcessingType = 0;
  TMediaProfileData Profile;
  std::string ExternalID;
  TBytes Data;
  TDeviceDriverExtraParameterDriverArray ExtraParameters;

  // Resets the connection; ProcessingType keeps its value and Profile takes its defaults.
  void Clear();
};

// What an LPR driver keeps of its camera's connection.
struct TLPRConnectionData {
  std::string Model;
  std::string Firmware;
  std::string Address;
  int32_t Port = 0;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  bool UseSSL = false;
  std::string User;
  std::string Password;
  int32_t VideoPort = 0;
  int32_t ProcessingType = 0;
  std::string ExternalID;

  // Resets the connection; ProcessingType and ExternalID keep their values.
  void Clear();
};

}  // namespace roamlens
