/*
 * Builds the packed text of a list of media profiles. Once per process, it also builds the default
 * list of a recording profile and a live profile with translated descriptions.
 */
#include "UMediaProfilesLibrary.h"

#include <mutex>

#include "UFuncoes.h"
#include "UPackedStrings.h"
#include "UTraducao.h"
#include "UVideoProfilesLibrary.h"

namespace roamlens {

// String-table IDs, looked up with GetTranslatedText when the default text is built.
const char* const KDefaultRecordingProfileDescriptionID = "IDS_33001";
const char* const KDefaultLiveProfileDescriptionID = "IDS_33003";

namespace {

constexpr const char* CountPrefix = "CO:";
constexpr const char* ProfilePrefix = "AC";
constexpr const char* NamePrefix = "NO:";
constexpr const char* DescriptionPrefix = "DE:";
constexpr const char* CompressionPrefix = "CV:";
constexpr const char* VideoProfilePrefix = "PV:";
constexpr const char* AudioPrefix = "AA:";

// Quality arguments passed to MakeVideoProfileText for the recording default and the live default.
constexpr int32_t RecordingQuality = 4;
constexpr int32_t LiveQuality = 7;

// Writes five prefixed elements in a fixed order; the compression enum is written as its integer,
// and audio activation as 1 or 0.
std::string MakeProfileText(const TMediaProfileData& Profile) {
  return PackStrings({NamePrefix + Profile.Name, DescriptionPrefix + Profile.Description,
                      CompressionPrefix + std::to_string(static_cast<int>(Profile.Video.Compression)),
                      VideoProfilePrefix + Profile.Video.Profile,
                      std::string(AudioPrefix) + (Profile.Audio.Activate ? "1" : "0")});
}

// Only the name, description and video profile text are set; every other field keeps its default.
TMediaProfileData DefaultProfile(std::string Name, std::string Description, int32_t Quality) {
  TMediaProfileData profile;
  profile.Name = std::move(Name);
  profile.Description = std::move(Description);
  profile.Video.Profile = MakeVideoProfileText("", Quality, 0);
  return profile;
}

}  // namespace

// Two profiles give the items "CO:2", "AC1:..." and "AC2:...". Numbering starts at 1, and each
// profile's elements are packed inside its item before the whole list is packed.
std::string MakeMediaProfilesText(const std::vector<TMediaProfileData>& Profiles, bool Compress) {
  TStringArray items;
  items.push_back(CountPrefix + std::to_string(Profiles.size()));
  for (size_t i = 0; i < Profiles.size(); ++i)
    items.push_back(ProfilePrefix + std::to_string(i + 1) + ":" + MakeProfileText(Profiles[i]));
  const std::string text = PackStrings(items);
  return Compress ? CompressTextToBase64(text) : text;
}

std::string GetDefaultMediaProfilesText() {
  // Callers on any thread may come first: the text is built exactly once and never changes after.
  static std::once_flag built;
  static std::string text;
  std::call_once(built, [] {
    // The defaults are stored uncompressed.
    text = MakeMediaProfilesText(
        {DefaultProfile(DefaultRecordingProfileName(), GetTranslatedText(KDefaultRecordingProfileDescriptionID),
                        RecordingQuality),
         DefaultProfile(DefaultLiveProfileName(), GetTranslatedText(KDefaultLiveProfileDescriptionID), LiveQuality)},
        false);
  });
  return text;
}

}  // namespace roamlens
