/*
 * Tests of the camera connection record's block form. They serialize a filled sample, check the
 * order of its keys and nested blocks, read it back, and damage single keys to pin down where
 * Deserialize stops and where it tolerates a bad value. SampleConnection sets every field group to
 * a non-default value, so a field that is dropped or read into the wrong place shows up as a
 * mismatch. WithoutPTZ takes the PTZ keys out so the fixed keys can be compared as one list, and
 * the PTZ keys are located separately. The last test checks which fields Clear resets on the LPR
 * and analytics records.
 */
#include "UTypesProtocolo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "UBlockEditing.h"
#include "UModelTestSupport.h"

namespace roamlens {
namespace {

using model_test::EditBlock;
using model_test::Layout;
using model_test::Parse;
using model_test::WithoutParam;
using Keys = std::vector<std::string>;

// Every field differs from a cleared record, so a round trip that loses any field is caught.
// Timeout is above the int32 range to exercise the unsigned kind, and the second ExtraParameters
// entry has no pairs.
TCameraConnectionData SampleConnection() {
  TCameraConnectionData c;
  c.Name = "Gate";
  c.Model = "M-100";
  c.Firmware = "3.2";
  c.VideoPort = 554;
  c.Address = "10.1.2.3";
  c.Port = 8080;
  c.ExtraPorts = {{true, "RTSP", 554}, {false, "ONVIF", 8000}};
  c.UseSSL = true;
  c.User = "admin";
  c.Password = "EV1-as-stored";
  c.Fingerprint = {0xDE, 0xAD, 0xBE, 0xEF};
  c.Timeout = 4000000000u;
  c.Transport = TTransportType::ttUDP;
  c.Profile.Name = "live";
  c.Profile.Description = "main stream";
  c.Profile.Video.Compression = TVideoCompressionType::vcH264;
  c.Profile.Video.Profile = "4-RES:5-TXQ:45-TQM:0";
  c.Profile.Audio.Activate = true;
  c.UseRelay = true;
  c.UseRelayMulticast = true;
  c.PTZ.Activate = true;
  c.PTZ.Driver = "pelco";
  c.PTZ.Home = 3;
  c.PTZ.Usage.UsageTime = 90;
  c.PTZ.Patrol.Schedule = {1, 2};
  c.PTZ.Joystick.PanScale = {-5, 5};
  c.AnalyticsCameraID = "A1";
  c.AnalyticsProcessType = 2;
  c.LPRCameraID = "L1";
  c.LPRProcessType = 3;
  c.ExtraParameters = {{7, {{"mode", "fast"}}}, {9, {}}};
  return c;
}

// rfind with start position 0 matches only at the front, so a key is dropped only when its name
// begins with "PTZ".
Keys WithoutPTZ(const Keys& keys) {
  Keys out;
  for (const auto& k : keys)
    if (k.rfind("PTZ", 0) != 0) out.push_back(k);
  return out;
}

TEST(CameraConnectionData, WritesTheKeysInTheirOrderWithThePTZSectionInside) {
  const TBytes block = SampleConnection().Serialize();
  const Keys keys = Layout(block);
  EXPECT_EQ(WithoutPTZ(keys), (Keys{"NAM:S", "MDL:S", "FWE:S", "VPT:I", "ADS:S", "PRT:I", "EXP:Y", "SSL:B", "USR:S",
                                    "PWD:S", "FGP:Y", "TMO:ptCardinal", "TPT:I", "PFE:Y", "URY:B", "URM:B", "AID:S", "APT:I",
                                    "LPT:I", "LID:S", "EPM:Y"}));
  // The PTZ section's full-mode keys sit, behind "PTZ", between "URM" and "AID".
  size_t urm = 0, aid = 0, first = 0, last = 0;
  // A single pass keeps the last index of URM and AID and the first and last PTZ key. `first` uses
  // 0 as "not found yet", which works because the list above puts NAM at index 0.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "URM:B") urm = i;
    if (keys[i] == "AID:S") aid = i;
    if (keys[i].rfind("PTZ", 0) == 0) {
      if (first == 0) first = i;
      last = i;
    }
  }
  // URM and AID are adjacent in the list without PTZ, so these two checks require the PTZ keys to
  // form one unbroken run between them.
  EXPECT_EQ(first, urm + 1);
  EXPECT_EQ(last + 1, aid);
  auto params = Parse(block);
  EXPECT_EQ(params->ReadIntegerParam("PTZUsageUsageTime"), 90);  // a full-mode-only key
  // Nested PTZ members are flattened into one key by joining their names, e.g.
  // Joystick.PanScale.Min becomes "PTZJoystickPanScaleMin".
  EXPECT_EQ(params->ReadBytesParam("PTZPatrolSchedule"), (TBytes{1, 2}));
  EXPECT_EQ(params->ReadIntegerParam("PTZJoystickPanScaleMin"), -5);

  // "EXP" and "EPM" are blocks of their own with the empty prefix.
  auto ports = Parse(params->ReadBytesParam("EXP"));
  // An array block holds its count under "CO" and entry i as bytes under "REC<i>", so two sample
  // entries give CO 2, REC0 and REC1.
  EXPECT_EQ(Layout(params->ReadBytesParam("EXP")), (Keys{"CO:I", "REC0:Y", "REC1:Y"}));
  EXPECT_EQ(ports->ReadIntegerParam("CO"), 2);
  EXPECT_EQ(Layout(params->ReadBytesParam("EPM")), (Keys{"CO:I", "REC0:Y", "REC1:Y"}));
  // The profile travels field by field, its compression by name.
  auto profile = Parse(params->ReadBytesParam("PFE"));
  EXPECT_EQ(Layout(params->ReadBytesParam("PFE")), (Keys{"Name:S", "Description:S", "Video:Y", "Audio:Y"}));
  // Compression is stored as the enumerator's name, not its ordinal.
  EXPECT_EQ(Parse(profile->ReadBytesParam("Video"))->ReadStringParam("Compression"), "vcH264");
  // The password is carried as stored.
  EXPECT_EQ(params->ReadStringParam("PWD"), "EV1-as-stored");
}

TEST(CameraConnectionData, ReadsBackWhatItWrote) {
  const TCameraConnectionData written = SampleConnection();
  const TBytes block = written.Serialize();
  TCameraConnectionData read;
  ASSERT_TRUE(read.Deserialize(block));
  // Byte equality of the second write covers every field at once; the checks after it spot-check
  // the unsigned Timeout, the enumerations and the nested arrays and sections.
  EXPECT_EQ(read.Serialize(), block);
  EXPECT_EQ(read.Timeout, 4000000000u);
  EXPECT_EQ(read.Transport, TTransportType::ttUDP);
  ASSERT_EQ(read.ExtraPorts.size(), 2u);
  EXPECT_EQ(read.ExtraPorts[0].PortType, "RTSP");
  EXPECT_EQ(read.ExtraPorts[1].Port, 8000);
  ASSERT_EQ(read.ExtraParameters.size(), 2u);
  EXPECT_EQ(read.ExtraParameters[0].ExtraParameters.at(0).Value, "fast");
  EXPECT_EQ(read.Profile.Video.Compression, TVideoCompressionType::vcH264);
  EXPECT_TRUE(read.Profile.Audio.Activate);
  EXPECT_EQ(read.PTZ.Driver, "pelco");
  EXPECT_EQ(read.PTZ.Joystick.PanScale.Max, 5);
  EXPECT_EQ(read.LPRCameraID, "L1");
  EXPECT_EQ(read.LPRProcessType, 3);

  // A transport ordinal the enumeration does not know is kept and written back as it came.
  TCameraConnectionData odd;
  // The block is edited so that TPT holds 9 instead of the sample's value.
  ASSERT_TRUE(odd.Deserialize(EditBlock(block, "TPT", [](TCommParams& p) { p.CreateIntegerParam("TPT", 9); })));
  EXPECT_EQ(static_cast<int>(odd.Transport), 9);
  EXPECT_EQ(Parse(odd.Serialize())->ReadIntegerParam("TPT"), 9);

  // A cleared (new) record comes back the same.
  const TBytes empty = TCameraConnectionData().Serialize();
  // Reading into a filled record shows that Deserialize overwrites every field, emptying the lists
  // too, instead of merging.
  TCameraConnectionData again = SampleConnection();
  ASSERT_TRUE(again.Deserialize(empty));
  EXPECT_EQ(again.Serialize(), empty);
  EXPECT_TRUE(again.ExtraPorts.empty());
  EXPECT_TRUE(again.Name.empty());
}

TEST(CameraConnectionData, AMissingOrMistypedRequiredNumberEndsTheReadingThere) {
  const TBytes block = SampleConnection().Serialize();
  struct Case {
    const char* key;
    bool mistype;  // replaced by a String instead of left out
  };
  // Each required integer key is removed once; VPT and TMO are also replaced by a String holding
  // "1".
  const Case cases[] = {{"VPT", false}, {"PRT", false}, {"TMO", false}, {"TPT", false}, {"APT", false},
                        {"LPT", false}, {"VPT", true},  {"TMO", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.mistype ? " mistyped" : " missing"));
    const TBytes damaged =
        c.mistype ? EditBlock(block, c.key, [&](TCommParams& p) { p.CreateStringParam(c.key, "1"); })
                  : WithoutParam(block, c.key);
    TCameraConnectionData read;
    // A value set in advance shows whether reading reached PFE; NAM is first, so Name reads "Gate"
    // in every case.
    read.Profile.Name = "untouched";
    EXPECT_FALSE(read.Deserialize(damaged));
    EXPECT_EQ(read.Name, "Gate");
    EXPECT_EQ(read.Profile.Name, "untouched");  // "PFE" comes last
  }

  // Without "VPT": the three texts before it are read, everything after it stays as it was.
  TCameraConnectionData read;
  // These fields come after VPT, so their earlier values must survive the failed read.
  read.Address = "before";
  read.Port = 77;
  read.LPRCameraID = "kept";
  EXPECT_FALSE(read.Deserialize(WithoutParam(block, "VPT")));
  EXPECT_EQ(read.Name, "Gate");
  EXPECT_EQ(read.Model, "M-100");
  EXPECT_EQ(read.Firmware, "3.2");
  EXPECT_EQ(read.Address, "before");
  EXPECT_EQ(read.Port, 77);
  EXPECT_EQ(read.LPRCameraID, "kept");

  // Texts, Booleans and bytes are lenient: a mistyped one reads as empty.
  TCameraConnectionData lenient;
  // NAM is made an Integer. Deserialize still succeeds, Name reads as empty, and the fields after
  // it are read normally.
  ASSERT_TRUE(lenient.Deserialize(EditBlock(block, "NAM", [](TCommParams& p) { p.CreateIntegerParam("NAM", 5); })));
  EXPECT_TRUE(lenient.Name.empty());
  EXPECT_EQ(lenient.Model, "M-100");

  // Bytes that are no block read as an empty set: the first required number fails.
  EXPECT_FALSE(TCameraConnectionData().Deserialize(TBytes{1, 2, 3}));
}

TEST(CameraConnectionData, CountsTheEmbeddedArraysCannotHoldReadAsEmpty) {
  const TBytes block = SampleConnection().Serialize();
  TDeviceDriverExtraConnectionPort port{true, "RTSP", 554};
  // INT32_MAX and -1 are counts no array can hold; 3 claims one more entry than the two REC items
  // present.
  for (int32_t count : {std::numeric_limits<int32_t>::max(), -1, 3}) {
    SCOPED_TRACE(count);
    TCommParams array;
    array.CreateIntegerParam("CO", count);
    array.CreateBytesParam("REC0", port.Save());
    array.CreateBytesParam("REC1", port.Save());
    const TBytes arrayBlock = array.Serialize();
    // The same array block is put under both EXP and EPM, so the EPM entries are read from port
    // records.
    TBytes damaged = EditBlock(block, "EXP", [&](TCommParams& p) { p.CreateBytesParam("EXP", arrayBlock); });
    damaged = EditBlock(damaged, "EPM", [&](TCommParams& p) { p.CreateBytesParam("EPM", arrayBlock); });
    TCameraConnectionData read = SampleConnection();
    // Zeroed first so that seeing 3 afterwards proves the reading got past EXP to LPT.
    read.LPRProcessType = 0;
    // The arrays' results are not consulted: the record reads on to its end.
    EXPECT_TRUE(read.Deserialize(damaged));
    EXPECT_EQ(read.LPRProcessType, 3);
    // For count 3 only ExtraParameters is checked: it gets three entries, the missing third one
    // defaulted.
    if (count == 3) {
      // The driver array reads a missing item as an empty entry; only impossible counts empty it.
      ASSERT_EQ(read.ExtraParameters.size(), 3u);
      EXPECT_EQ(read.ExtraParameters[2].DriverType, 0);
    } else {
      EXPECT_TRUE(read.ExtraPorts.empty());
      EXPECT_TRUE(read.ExtraParameters.empty());
    }
  }
}

TEST(ConnectionDataClear, ResetsTheConnectionAndKeepsWhatTheDriverOwns) {
  TLPRConnectionData lpr;
  lpr.Model = "m";
  lpr.Firmware = "f";
  lpr.Address = "a";
  lpr.Port = 1;
  lpr.ExtraPorts = {{true, "x", 2}};
  lpr.UseSSL = true;
  lpr.User = "u";
  lpr.Password = "p";
  lpr.VideoPort = 3;
  // ProcessingType and ExternalID are set so the checks below can show they survive Clear.
  lpr.ProcessingType = 3;
  lpr.ExternalID = "X1";
  lpr.Clear();
  EXPECT_TRUE(lpr.Model.empty() && lpr.Firmware.empty() && lpr.Address.empty() && lpr.User.empty() &&
              lpr.Password.empty() && lpr.ExtraPorts.empty());
  EXPECT_EQ(lpr.Port, 0);
  EXPECT_EQ(lpr.VideoPort, 0);
  EXPECT_FALSE(lpr.UseSSL);
  // On the LPR record Clear leaves ProcessingType and ExternalID as they were.
  EXPECT_EQ(lpr.ProcessingType, 3);
  EXPECT_EQ(lpr.ExternalID, "X1");

  TAnalyticsConnectionData analytics;
  analytics.Model = "m";
  analytics.Firmware = "f";
  analytics.Address = "a";
  analytics.Port = 1;
  analytics.ExtraPorts = {{true, "x", 2}};
  analytics.UseSSL = true;
  analytics.User = "u";
  analytics.Password = "p";
  analytics.VideoPort = 3;
  analytics.ProcessingType = 2;
  analytics.Profile.Name = "n";
  analytics.Profile.Video.Compression = TVideoCompressionType::vcJPEG;
  // Unlike the LPR record, the analytics record's Clear empties ExternalID, Data, ExtraParameters
  // and the profile, and keeps only ProcessingType.
  analytics.ExternalID = "X1";
  analytics.Data = {1};
  analytics.ExtraParameters = {{1, {}}};
  analytics.Clear();
  EXPECT_TRUE(analytics.Model.empty() && analytics.Firmware.empty() && analytics.Address.empty() &&
              analytics.User.empty() && analytics.Password.empty() && analytics.ExternalID.empty() &&
              analytics.Data.empty() && analytics.ExtraPorts.empty() && analytics.ExtraParameters.empty());
  EXPECT_EQ(analytics.Port, 0);
  EXPECT_EQ(analytics.VideoPort, 0);
  EXPECT_FALSE(analytics.UseSSL);
  EXPECT_TRUE(analytics.Profile.Name.empty());
  EXPECT_EQ(analytics.Profile.Video.Compression, TVideoCompressionType::vcNone);
  EXPECT_EQ(analytics.ProcessingType, 2);
}

}  // namespace
}  // namespace roamlens
