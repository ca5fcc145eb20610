/*
 * Checks how media profiles turn into text and back. Each packed element is written as a length, a
 * dash, a name, a colon and a value, where the length counts name, colon and value. The tests
 * cover video profile text, the profile list with and without base64 compression, the profile
 * record sent through its field table, and default profile names, which follow the active language
 * while the stored default text does not.
 */
#include "UMediaProfilesLibrary.h"
#include "UVideoProfilesLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UFuncoes.h"
#include "ULocalization.h"
#include "URecordSerialization.h"
#include "UTypes.h"

namespace roamlens {
namespace {

TEST(MediaProfiles, TextsAreThePackedElements) {
  // "4-RES:" is RES, a colon and an empty value, four characters; "5-TXQ:4" and "5-TQM:0" count
  // five each, and "640x480" makes the first element 11.
  EXPECT_EQ(MakeVideoProfileText("", 4, 0), "4-RES:5-TXQ:45-TQM:0");
  EXPECT_EQ(MakeVideoProfileText("640x480", 70, 1), "11-RES:640x4806-TXQ:705-TQM:1");
  // An empty list writes only its count element, CO with 0.
  EXPECT_EQ(MakeMediaProfilesText({}, false), "4-CO:0");

  TMediaProfileData empty;
  empty.SetDefaults();
  // Name and description are empty after SetDefaults, so their elements count three characters
  // each (NO: and DE:).
  const std::string emptyProfile = "3-NO:3-DE:4-CV:03-PV:4-AA:0";
  EXPECT_EQ(MakeMediaProfilesText({empty}, false),
            "4-CO:1" + std::to_string(4 + emptyProfile.size()) + "-AC1:" + emptyProfile);

  TMediaProfileData h264;
  h264.Name = "Live";
  h264.Description = "d";
  h264.Video.Compression = TVideoCompressionType::vcH264;
  h264.Video.Profile = MakeVideoProfileText("1280x720", 7, 0);
  h264.Audio.Activate = true;
  // The compression is written as the value 5, and the nested video profile text is wrapped with a
  // length of 3 + its size for "PV:".
  const std::string profile = "7-NO:Live4-DE:d4-CV:5" + std::to_string(3 + h264.Video.Profile.size()) +
                              "-PV:" + h264.Video.Profile + "4-AA:1";
  const std::string text = MakeMediaProfilesText({empty, h264}, false);
  EXPECT_EQ(text, "4-CO:2" + std::to_string(4 + emptyProfile.size()) + "-AC1:" + emptyProfile +
                      std::to_string(4 + profile.size()) + "-AC2:" + profile);
  // The compressed form has to decompress to exactly the plain text.
  EXPECT_EQ(DecompressTextFromBase64(MakeMediaProfilesText({empty, h264}, true)), text);
}

TEST(MediaProfiles, TheProfileRecordTravelsByItsFieldTable) {
  TMediaProfileData original;
  original.Name = "Gravação";
  original.Description = "night";
  original.Video.Compression = TVideoCompressionType::vcMxPEG;
  original.Video.Profile = MakeVideoProfileText("320x240", 3, 2);
  original.Audio.Activate = true;
  TCommParams params;
  // The record is saved through its field table into named parameters, and the nested Video record
  // travels as bytes.
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(original, params));
  // The compression travels by its member name inside the nested video record.
  TCommParams video;
  ASSERT_TRUE(video.Deserialize(params.ReadBytesParam("Video")));
  EXPECT_EQ(video.ReadStringParam("Compression"), "vcMxPEG");

  TMediaProfileData copy;
  // A full serialize/deserialize round trip keeps every field, including a name with non-ASCII
  // characters.
  ASSERT_TRUE(TRecordSerialization::Deserialize(copy, TRecordSerialization::Serialize(original)));
  EXPECT_EQ(copy.Name, original.Name);
  EXPECT_EQ(copy.Description, original.Description);
  EXPECT_EQ(copy.Video.Compression, original.Video.Compression);
  EXPECT_EQ(copy.Video.Profile, original.Video.Profile);
  EXPECT_EQ(copy.Audio.Activate, original.Audio.Activate);
  // The compression enum exposes eight member names to the serializer.
  EXPECT_EQ(EnumNames(TVideoCompressionType{}).size(), 8u);
}

// One process, in this order: before any language is active, then after the first activation.
TEST(MediaProfiles, DefaultNamesFollowTheLanguageButTheKeptTextDoesNot) {
  // With no languages loaded, text lookups return their resource ids, which is what the checks
  // below see.
  LoadLanguages(nullptr);
  RegisterMediaTypesStartup();
  // "12-NO:IDS_16000" is NO, a colon and the nine-character id, twelve characters; the kept text
  // took that name at registration.
  EXPECT_EQ(DefaultRecordingProfileName(), "IDS_16000");
  EXPECT_EQ(DefaultLiveProfileName(), "IDS_16002");
  const std::string kept = GetDefaultMediaProfilesText();
  EXPECT_NE(kept.find("12-NO:IDS_16000"), std::string::npos) << kept;
  EXPECT_NE(kept.find("Perfil padrão de gravação de vídeo"), std::string::npos);
  EXPECT_NE(kept.find("4-RES:5-TXQ:45-TQM:0"), std::string::npos);
  EXPECT_NE(kept.find("4-RES:5-TXQ:75-TQM:0"), std::string::npos);

  // Activating a language changes the default names, but the text built at registration stays
  // exactly as it was.
  SetActiveLanguage("");
  EXPECT_EQ(DefaultRecordingProfileName(), "Gravacao");
  EXPECT_EQ(DefaultLiveProfileName(), "Visualizacao");
  EXPECT_EQ(GetDefaultMediaProfilesText(), kept);
  // Unregisters what RegisterMediaTypesStartup set up, so that state does not leak past this test.
  UnregisterMediaTypesStartup();
}

}  // namespace
}  // namespace roamlens
