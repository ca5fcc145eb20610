#pragma once
// PCM audio records of the audio vocabulary, and the audio module's start-up, which reads the
// product-wide G.726 byte-order option for the media MIME names.

#include <cstdint>

#include "UBaseTypes.h"

namespace roamlens {

inline constexpr const char* G726EndianKey = "Software\\Telvaris\\Drivers\\Audio\\G726Endian";
inline constexpr const char* ReinterpretMIMEAsBigEndianValue = "ReinterpretMIMEAsBigEndian";

// The format of a PCM buffer.
struct TPCMAudioInfo {
  int32_t Channels = 0;
  int32_t SamplesPerSecond = 0;
  int32_t BitsPerSample = 0;
};

// One PCM buffer; Data points at memory somebody else owns (null when Len is 0).
struct TPCMAudioData {
  TPCMAudioInfo Info;
  const void* Data = nullptr;
  int32_t Len = 0;
  TDateTime Timestamp;
};

// The audio module's start-up procedure: sets ReinterpretMIMEAsBigEndian from the registry value of
// G726EndianKey (machine, else current user; true when missing or unreadable).
void LoadAudioDriverSettings();
// Registers LoadAudioDriverSettings on the library start-up list.
void RegisterAudioLibraryStartup();

}  // namespace roamlens
