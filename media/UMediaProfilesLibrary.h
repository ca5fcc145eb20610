#pragma once
// The text form of a list of media profiles, and the default list of two profiles a new camera gets.

#include <string>
#include <vector>

#include "UTypes.h"

namespace roamlens {

extern const char* const KDefaultRecordingProfileDescriptionID;  // "IDS_33001"
extern const char* const KDefaultLiveProfileDescriptionID;       // "IDS_33003"

// "CO:" + count, then "AC<n>:" + each profile's packed "NO:", "DE:", "CV:", "PV:", "AA:" elements,
// packed; with Compress the text compressed and Base64-encoded.
std::string MakeMediaProfilesText(const std::vector<TMediaProfileData>& Profiles, bool Compress);

// The uncompressed text of the recording and live default profiles. Built once, on the first call,
// with the names and descriptions of the language active then; a later language change does not
// rebuild it.
std::string GetDefaultMediaProfilesText();

}  // namespace roamlens
