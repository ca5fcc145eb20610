/*
 * Tests the LPR record types: the name and ordinal tables of their enums, the reset of a server
 * status, and the blocks that records and lists save. Each round-trip case saves a value and
 * compares the field names and kinds of the block with an expected layout string. It then reads
 * the block into a fresh value and requires the re-saved block to equal the first byte for byte,
 * and writes that block as a fuzz seed tagged with its reader. Nested blocks are opened with
 * TCommParams to check inner layouts. Further tests cover how a damaged list item or unknown TLS
 * version names are handled on load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "ULPRTestSeeds.h"
#include "ULPRTypes.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TBlockBuilder;
using testkit::TLPRSeedReader;

// The session-error enum skips ordinal 3: its members sit at 0 to 2 and 4 to 7. So 3 is rejected
// like the out-of-range -1, 8 and 255. A failed name lookup must leave its out-value as it was,
// here lsError.
TEST(LPRTypes, SessionErrorsHaveNoOrdinalThree) {
  EXPECT_EQ(EnumToName(TLPRSessionError::lsErrorDecoding), "lsErrorDecoding");
  EXPECT_EQ(EnumToName(TLPRSessionError::lsDiscardedBufferFull), "lsDiscardedBufferFull");
  for (int64_t ordinal : {0, 1, 2, 4, 5, 6, 7}) EXPECT_TRUE(EnumOrdinalIsMember<TLPRSessionError>(ordinal)) << ordinal;
  for (int64_t ordinal : {-1, 3, 8, 255}) EXPECT_FALSE(EnumOrdinalIsMember<TLPRSessionError>(ordinal)) << ordinal;
  TLPRSessionError value = TLPRSessionError::lsError;
  EXPECT_FALSE(EnumFromName("", value));
  EXPECT_EQ(value, TLPRSessionError::lsError);
  // Pins the ordinals of three other enums, so reordering their members makes this test fail.
  EXPECT_EQ(static_cast<int>(TLPRReliability::ccHigh), 3);
  EXPECT_EQ(static_cast<int>(TLPREngineType::lprOpenALPR), 4);
  EXPECT_EQ(static_cast<int>(TLPRProcessingType::lpEdgeServer), 3);
}

// Comparing the whole saved block with that of a default-constructed status covers every field,
// not just the two checked by name below.
TEST(LPRTypes, ServerStatusDefaultsClearEveryCounter) {
  TLPRServerStatus status{"10.0.0.1", 1, 2, 3, 4, 5};
  status.SetDefaults();
  EXPECT_EQ(TRecordSerialization::Serialize(status), TRecordSerialization::Serialize(TLPRServerStatus()));
  EXPECT_EQ(status.Address, "");
  EXPECT_EQ(status.ErrorFrames, 0);
}

// Builds a key with every field set. The key is parsed from 36-character GUID text, which must be
// saved back as the same text.
TLPRServerAPIKeyData SampleKey(const std::string& Name) {
  TLPRServerAPIKeyData key;
  key.Key.FromString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  key.Name = Name;
  key.Description = "gate " + Name;
  key.Sessions = 4;
  key.Engines = "Carmen,OpenALPR";
  key.Activated = true;
  return key;
}

// Builds a session with every field set. CPUTime is negative, so the round trip must carry a
// signed value through its Int64 field.
TLPRServerSessionStatus SampleSession(const std::string& Name) {
  TLPRServerSessionStatus s;
  s.Name = Name;
  s.APIKeyName = "key";
  s.IP = "127.0.0.1";
  // 1 << 40 is 1,099,511,627,776, beyond 32 bits, so the value survives only because this field is
  // saved as Int64.
  s.ProcessedFrames = 1LL << 40;
  s.ProcessedFramesByEngine = 7;
  s.LostFrames = 8;
  s.ErrorFrames = 9;
  s.FPS = 25;
  s.Resolution = "1920x1080";
  s.LastRecognizedPlate = "AB123CD";
  s.BufferSize = 16;
  s.Engine = "Carmen";
  s.SessionTime = 3600000;
  s.CPUTime = -1;
  return s;
}

// Every record and list of the module: saved with the expected layout, read back into a fresh
// value that saves exactly the same block.
TEST(LPRTypes, RecordsAndListsRoundTripInTheirLayouts) {
  // A config with each nested section touched. The SSL bounds are saved as member names, which are
  // checked further down.
  TLPRServerConfig config;
  config.General = {"LAN", "secret", true};
  config.TCP.Port = 9500;
  config.TCP.SSL = {true, 9501, "HIGH", "X25519", TSSLVersionMethod::sslVerTLS1_2, TSSLVersionMethod::sslVerTLS1_3};
  config.Sessions.BufferSize = 12;
  config.Sensors = {3, 4};

  TLPRServerAPIKeyDataList keys;
  keys.Add(SampleKey("north"));
  keys.Add(SampleKey("south"));
  TLPRServerSessionStatusList sessions;
  // Added in the order c, a, b, so the read-back order checked at the end shows that the list
  // keeps insertion order rather than sorting by name.
  for (const char* name : {"c", "a", "b"}) sessions.Add(SampleSession(name));

  // In each case, save builds the block, and reload reads it into a fresh value, reports the
  // read's result in ok and returns that value saved again.
  struct Case {
    const char* name;
    TLPRSeedReader reader;
    std::function<TBytes()> save;
    std::function<TBytes(const TBytes&, bool&)> reload;
    std::string layout;
  };
  const std::vector<Case> cases = {
      {"health", TLPRSeedReader::ServerHealth,
       [] { return TRecordSerialization::Serialize(TLPRServerHealth{55, 1024, 47.5}); },
       [](const TBytes& b, bool& ok) {
         TLPRServerHealth r;
         ok = TRecordSerialization::Deserialize(r, b);
         return TRecordSerialization::Serialize(r);
       },
       "GlobalCPUUsage:Integer GlobalMemory:Integer AverageGlobalCPUUsage:Double"},
      {"status", TLPRSeedReader::ServerStatus,
       [] { return TRecordSerialization::Serialize(TLPRServerStatus{"10.1.1.1", 1, 2, 3, 4, 5}); },
       [](const TBytes& b, bool& ok) {
         TLPRServerStatus r;
         ok = TRecordSerialization::Deserialize(r, b);
         return TRecordSerialization::Serialize(r);
       },
       "Address:String LostFramesLocal:Integer LostFramesServer:Integer IgnoredFrames:Integer "
       "ProcessedFrames:Integer ErrorFrames:Integer"},
      {"config", TLPRSeedReader::ServerConfig, [&] { return TRecordSerialization::Serialize(config); },
       [](const TBytes& b, bool& ok) {
         TLPRServerConfig r;
         ok = TRecordSerialization::Deserialize(r, b);
         return TRecordSerialization::Serialize(r);
       },
       "General:Bytes TCP:Bytes Sessions:Bytes Sensors:Bytes"},
      {"empty key list", TLPRSeedReader::APIKeyList, [] { return TLPRServerAPIKeyDataList().Serialize(); },
       [](const TBytes& b, bool& ok) {
         // An empty list saves only its count CO. Each item adds a Bytes field named RECn,
         // numbered from zero.
         TLPRServerAPIKeyDataList r;
         ok = r.Deserialize(b);
         return r.Serialize();
       },
       "CO:Integer"},
      {"key list", TLPRSeedReader::APIKeyList, [&] { return keys.Serialize(); },
       [](const TBytes& b, bool& ok) {
         TLPRServerAPIKeyDataList r;
         ok = r.Deserialize(b);
         return r.Serialize();
       },
       "CO:Integer REC0:Bytes REC1:Bytes"},
      {"session list", TLPRSeedReader::SessionList, [&] { return sessions.Serialize(); },
       [](const TBytes& b, bool& ok) {
         TLPRServerSessionStatusList r;
         ok = r.Deserialize(b);
         return r.Serialize();
       },
       "CO:Integer REC0:Bytes REC1:Bytes REC2:Bytes"},
  };
  // Each case checks the layout first, then byte equality after the reload, then the read's
  // result. The seed is named "types-" plus the case name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes block = c.save();
    EXPECT_EQ(Layout(block), c.layout);
    bool ok = false;
    EXPECT_EQ(c.reload(block, ok), block);
    EXPECT_TRUE(ok);
    testkit::WriteLPRSeed(c.reader, std::string("types-") + c.name, block);
  }

  // The nested configuration blocks and the item blocks, field by field.
  TCommParams params;
  // Nested sections are Bytes parameters that each hold a block of their own, so TCP and then SSL
  // are unwrapped one level at a time.
  params.Deserialize(TRecordSerialization::Serialize(config));
  TCommParams tcp;
  tcp.Deserialize(params.ReadBytesParam("TCP"));
  EXPECT_EQ(Layout(tcp), "Port:Integer SSL:Bytes");
  TCommParams ssl;
  ssl.Deserialize(tcp.ReadBytesParam("SSL"));
  // UseSSL is saved with the String kind, and the two bounds as member names.
  EXPECT_EQ(Layout(ssl), "UseSSL:String Port:Integer CipherList:String CryptoGroups:String MinVersion:String "
                         "MaxVersion:String");
  EXPECT_EQ(ssl.ReadStringParam("MinVersion"), "sslVerTLS1_2");
  EXPECT_EQ(ssl.ReadStringParam("MaxVersion"), "sslVerTLS1_3");
  EXPECT_EQ(Layout(params.ReadBytesParam("General")), "Network:String AdminPassword:String SaveAdminPassword:String");
  EXPECT_EQ(Layout(params.ReadBytesParam("Sensors")), "PhysicalImages:Integer ExternalImages:Integer");

  TCommParams list;
  list.Deserialize(keys.Serialize());
  TCommParams key;
  key.Deserialize(list.ReadBytesParam("REC0"));
  EXPECT_EQ(Layout(key), "Key:String Name:String Description:String Sessions:Integer Engines:String Activated:String");
  // A true flag is saved as the text "True", not as a number.
  EXPECT_EQ(key.ReadStringParam("Activated"), "True");
  EXPECT_EQ(key.ReadStringParam("Key"), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  EXPECT_EQ(key.ReadStringParam("Key").size(), 36u);

  list.Deserialize(sessions.Serialize());
  EXPECT_EQ(Layout(list.ReadBytesParam("REC0")),
            "Name:String APIKeyName:String IP:String ProcessedFrames:Int64 ProcessedFramesByEngine:Int64 "
            "LostFrames:Int64 ErrorFrames:Int64 FPS:Integer Resolution:String LastRecognizedPlate:String "
            "BufferSize:Integer Engine:String SessionTime:Int64 CPUTime:Int64");
  TLPRServerSessionStatusList back;
  ASSERT_TRUE(back.Deserialize(sessions.Serialize()));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetItem(0).Name, "c");
  EXPECT_EQ(back.GetItem(1).Name, "a");
  EXPECT_EQ(back.GetItem(2).Name, "b");
  EXPECT_EQ(back.GetItem(0).ProcessedFrames, 1LL << 40);
}

// The second of three items is damaged in three ways. CO still says 3 and REC2 is a sound copy of
// the first item. Yet only one item is loaded and the load fails, so reading stops at the first
// bad item instead of skipping it.
TEST(LPRTypes, ADamagedItemEndsTheListLoadKeepingTheItemsBeforeIt) {
  TLPRServerSessionStatusList sessions;
  sessions.Add(SampleSession("first"));
  sessions.Add(SampleSession("second"));
  TCommParams saved;
  saved.Deserialize(sessions.Serialize());
  const TBytes second = saved.ReadBytesParam("REC1");

  struct Case {
    const char* name;
    TBytes secondItem;
  };
  // Damage cases: a required Int64 field removed, an Integer field replaced by a String, and bytes
  // that do not form a block at all.
  const std::vector<Case> cases = {
      {"Int64 field missing", TBlockBuilder().From(second, {"LostFrames"}).Block()},
      {"Integer field as text", TBlockBuilder().From(second, {"FPS"}).String("FPS", "25").Block()},
      {"no block", TBytes{1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams params;
    params.CreateIntegerParam("CO", 3);
    params.CreateBytesParam("REC0", saved.ReadBytesParam("REC0"));
    params.CreateBytesParam("REC1", c.secondItem);
    params.CreateBytesParam("REC2", saved.ReadBytesParam("REC0"));
    TLPRServerSessionStatusList list;
    EXPECT_FALSE(list.Deserialize(params.Serialize()));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).Name, "first");
  }

  // A block that does not decode at all is an empty list, read successfully.
  TLPRServerAPIKeyDataList keys;
  // The list is filled first, to show that Deserialize clears it. An undecodable block gives zero
  // items and returns true. A damaged item inside a sound block returns false instead.
  keys.Add(SampleKey("x"));
  EXPECT_TRUE(keys.Deserialize(TBytes{9, 9}));
  EXPECT_EQ(keys.Count(), 0);
}

// The MinVersion text differs from sslVerTLS1_3 only in case and is still taken. "tls9" matches no
// member, so MaxVersion keeps sslVerMax. UseSSL, CipherList and CryptoGroups are absent, yet the
// read succeeds.
TEST(LPRTypes, UnknownVersionNamesLeaveTheTLSBoundsAsTheyWere) {
  TLPRServerConfigTCPSsl ssl;
  ssl.MinVersion = TSSLVersionMethod::sslVerTLS1_1;
  const TBytes block = TBlockBuilder().String("MinVersion", "SSLVERTLS1_3").String("MaxVersion", "tls9").Integer("Port", 1).Block();
  EXPECT_TRUE(TRecordSerialization::Deserialize(ssl, block));
  EXPECT_EQ(ssl.MinVersion, TSSLVersionMethod::sslVerTLS1_3);
  EXPECT_EQ(ssl.MaxVersion, TSSLVersionMethod::sslVerMax);
}

}  // namespace
}  // namespace roamlens
