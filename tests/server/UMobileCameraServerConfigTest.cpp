/*
 * Exercises TMobileCameraServerConfig against the registry sandbox that RegistryTest provides.
 * Load reads the General and Network subkeys. Apply stores a record and raises OnChange once, and
 * a second instance's Load stands for a restart. Changed() moves every field off its default so a
 * round trip proves each one is written and read back, while ExpectStoredFieldsEqual compares only
 * what the registry keeps. The RefuseValue and MoveStoreToUnwritablePlace hooks make the store
 * fail, so the tests can check that memory, the registry and the change count all stay put; the
 * last tests cover the TCommParams byte form.
 */
#include "UMobileCameraServerConfig.h"

#include <gtest/gtest.h>

#include "URegistryTestSupport.h"
#include "UCommParams.h"
#include "UFuncoesCrypt.h"

namespace roamlens {
namespace {

using testing_support::RegistryTest;

// General holds only the admin password; every other stored value, including the Streaming_ and
// Advanced_ prefixed ones checked below, lives under Network.
const std::string GeneralKey = std::string(MobileCameraServerConfigKey) + "\\General";
const std::string NetworkKey = std::string(MobileCameraServerConfigKey) + "\\Network";

// Opened with the last argument true so tests can plant or damage values before a Load; each call
// returns a fresh owned handle.
std::unique_ptr<TRegistryKey> Key(const std::string& path) { return OpenRegistryKey(HKEY_LOCAL_MACHINE, path, true); }

// The reference record comes from SetDefaults and holds the same values an empty store yields in
// the first test.
TMobileCameraServerConfigData Defaults() {
  TMobileCameraServerConfigData data;
  data.SetDefaults();
  return data;
}

// Every field away from its default.
TMobileCameraServerConfigData Changed() {
  TMobileCameraServerConfigData data = Defaults();
  data.General.AdminPassword = "s3cret";
  data.General.SaveAdminPassword = true;
  data.Network.AdminPort = 9650;
  data.Network.HTTPPort = 9651;
  data.Network.StreamPort = 9652;
  data.Network.SSL.UseSSL = true;
  data.Network.SSL.AdminPort = 9450;
  data.Network.SSL.HTTPPort = 9451;
  data.Network.SSL.StreamPort = 9452;
  data.Network.SSL.CipherList = "HIGH:!aNULL";
  data.Network.SSL.CryptoGroups = "X25519:P-256";
  // Min and Max both set to sslVerTLS1_3, which the layout test shows stored as the number 5.
  data.Network.SSL.MinVersion = TSSLVersionMethod::sslVerTLS1_3;
  data.Network.SSL.MaxVersion = TSSLVersionMethod::sslVerTLS1_3;
  data.Streaming.WaitingInputMessage = false;
  data.Advanced.DoNotShowCameraList = true;
  return data;
}

// Compares everything the registry keeps (SaveAdminPassword is not kept).
void ExpectStoredFieldsEqual(const TMobileCameraServerConfigData& a, const TMobileCameraServerConfigData& b) {
  EXPECT_EQ(a.General.AdminPassword, b.General.AdminPassword);
  EXPECT_EQ(a.Network.AdminPort, b.Network.AdminPort);
  EXPECT_EQ(a.Network.HTTPPort, b.Network.HTTPPort);
  EXPECT_EQ(a.Network.StreamPort, b.Network.StreamPort);
  EXPECT_EQ(a.Network.SSL.UseSSL, b.Network.SSL.UseSSL);
  EXPECT_EQ(a.Network.SSL.AdminPort, b.Network.SSL.AdminPort);
  EXPECT_EQ(a.Network.SSL.HTTPPort, b.Network.SSL.HTTPPort);
  EXPECT_EQ(a.Network.SSL.StreamPort, b.Network.SSL.StreamPort);
  EXPECT_EQ(a.Network.SSL.CipherList, b.Network.SSL.CipherList);
  EXPECT_EQ(a.Network.SSL.CryptoGroups, b.Network.SSL.CryptoGroups);
  EXPECT_EQ(a.Network.SSL.MinVersion, b.Network.SSL.MinVersion);
  EXPECT_EQ(a.Network.SSL.MaxVersion, b.Network.SSL.MaxVersion);
  EXPECT_EQ(a.Streaming.WaitingInputMessage, b.Streaming.WaitingInputMessage);
  EXPECT_EQ(a.Advanced.DoNotShowCameraList, b.Advanced.DoNotShowCameraList);
}

class ServerConfigTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Installed before any Load so the initial load's announcement is counted; the sender check
    // ties each call to this instance.
    FConfig.OnChange = [this](TMobileCameraServerConfig* sender) {
      EXPECT_EQ(sender, &FConfig);
      ++FChanges;
    };
  }

  // What a fresh start would read.
  TMobileCameraServerConfigData Reloaded() const {
    // A separate instance reads only what reached the registry, so FConfig's memory cannot hide a
    // write that failed or was undone.
    TMobileCameraServerConfig other;
    other.Load();
    return other.Data();
  }

  TMobileCameraServerConfig FConfig;
  // Compared before and after a refused Apply to prove nothing was announced.
  int FChanges = 0;
};

TEST_F(ServerConfigTest, AnEmptyStoreLoadsTheDefaultsAndAnnouncesOnce) {
  FConfig.Load();
  // Even with nothing stored, Load announces the result exactly once.
  EXPECT_EQ(FChanges, 1);
  const auto data = FConfig.Data();
  ExpectStoredFieldsEqual(data, Defaults());
  EXPECT_EQ(data.General.AdminPassword, "");
  EXPECT_EQ(data.Network.AdminPort, 8650);
  EXPECT_EQ(data.Network.HTTPPort, 8651);
  EXPECT_EQ(data.Network.StreamPort, 8652);
  EXPECT_FALSE(data.Network.SSL.UseSSL);
  EXPECT_EQ(data.Network.SSL.AdminPort, 8450);
  EXPECT_EQ(data.Network.SSL.HTTPPort, 8451);
  EXPECT_EQ(data.Network.SSL.StreamPort, 8452);
  EXPECT_EQ(static_cast<int>(data.Network.SSL.MinVersion), 4);
  EXPECT_EQ(static_cast<int>(data.Network.SSL.MaxVersion), 0);
  EXPECT_TRUE(data.Streaming.WaitingInputMessage);
  EXPECT_FALSE(data.Advanced.DoNotShowCameraList);
  EXPECT_TRUE(FConfig.WaitingInputMessage());
  EXPECT_FALSE(FConfig.DoNotShowCameraList());
  // TLS off: no TLS listener anywhere.
  EXPECT_EQ(data.Network.SSL.GetAdminPort(), 0);
  EXPECT_EQ(data.Network.SSL.GetHTTPPort(), 0);
  EXPECT_EQ(data.Network.SSL.GetStreamPort(), 0);
  // The encrypted-value reader leaves the (empty) password stored encrypted; nothing else is written.
  const auto stored = Key(GeneralKey)->ReadString("AdminPassword");
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(*stored));
  // An empty store gets no Network values from Load; the defaults exist only in memory until an
  // Apply.
  EXPECT_TRUE(Key(NetworkKey)->GetValueNames().empty());
}

TEST_F(ServerConfigTest, AnAppliedConfigurationIsStoredInTheRegistryLayout) {
  FConfig.Load();
  const auto changed = Changed();
  FConfig.Apply(changed);
  // Load gave the first announcement, Apply the second.
  EXPECT_EQ(FChanges, 2);
  ExpectStoredFieldsEqual(FConfig.Data(), changed);
  EXPECT_EQ(FConfig.Data().Network.SSL.GetStreamPort(), 9452);

  const auto general = Key(GeneralKey);
  const auto password = general->ReadString("AdminPassword");
  ASSERT_TRUE(password.has_value());
  // The plain text must not appear inside the stored string, yet decrypting it must give it back.
  EXPECT_EQ(password->find("s3cret"), std::string::npos);
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(*password), "s3cret");
  // SaveAdminPassword only steers Apply and is not persisted.
  EXPECT_FALSE(general->ValueExists("SaveAdminPassword"));

  const auto network = Key(NetworkKey);
  EXPECT_EQ(network->ReadDWord("AdminPort"), 9650u);
  EXPECT_EQ(network->ReadDWord("HTTPPort"), 9651u);
  EXPECT_EQ(network->ReadDWord("StreamPort"), 9652u);
  // Booleans are DWORD 0 or 1, and the nested SSL, Streaming and Advanced fields are flattened
  // into the Network key under name prefixes.
  EXPECT_EQ(network->ReadDWord("SSL_UseSSL"), 1u);
  EXPECT_EQ(network->ReadDWord("SSL_AdminPort"), 9450u);
  EXPECT_EQ(network->ReadDWord("SSL_HTTPPort"), 9451u);
  EXPECT_EQ(network->ReadDWord("SSL_StreamPort"), 9452u);
  EXPECT_EQ(network->ReadString("SSL_CipherList"), "HIGH:!aNULL");
  EXPECT_EQ(network->ReadString("SSL_CryptoGroups"), "X25519:P-256");
  EXPECT_EQ(network->ReadDWord("SSL_MinVersion"), 5u);
  EXPECT_EQ(network->ReadDWord("SSL_MaxVersion"), 5u);
  EXPECT_EQ(network->ReadDWord("Streaming_WaitingInputMessage"), 0u);
  EXPECT_EQ(network->ReadDWord("Advanced_DoNotShowCameraList"), 1u);

  // A fresh instance reading the same registry must see everything Apply wrote.
  ExpectStoredFieldsEqual(Reloaded(), changed);
}

TEST_F(ServerConfigTest, APlainStoredPasswordIsUsedAndRewrittenEncrypted) {
  // A password planted as plain text rather than in the encrypted form.
  Key(GeneralKey)->WriteString("AdminPassword", "plain-pw");
  FConfig.Load();
  EXPECT_EQ(FConfig.Data().General.AdminPassword, "plain-pw");
  const auto stored = Key(GeneralKey)->ReadString("AdminPassword");
  ASSERT_TRUE(stored.has_value());
  // Load rewrites the plain value in encrypted form, and a fresh reload still yields the same
  // password.
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(*stored));
  EXPECT_EQ(Reloaded().General.AdminPassword, "plain-pw");
}

TEST_F(ServerConfigTest, AnInvalidStoredConfigurationFallsBackToTheDefaultsButKeepsThePassword) {
  FConfig.Load();
  FConfig.Apply(Changed());
  // The invalid-record test refuses the version value 6, so the whole stored record fails
  // validation on the next Load.
  Key(NetworkKey)->WriteDWord("SSL_MaxVersion", 6);

  FConfig.Load();
  const auto data = FConfig.Data();
  auto expected = Defaults();
  // Dropping the password would leave the administration open to anyone.
  expected.General.AdminPassword = "s3cret";
  ExpectStoredFieldsEqual(data, expected);
  // The store is left as it was until the next apply.
  EXPECT_EQ(Key(NetworkKey)->ReadDWord("AdminPort"), 9650u);
  EXPECT_EQ(Key(NetworkKey)->ReadDWord("SSL_MaxVersion"), 6u);
}

TEST_F(ServerConfigTest, OnlyTheLowByteOfAStoredVersionCounts) {
  // Only the low byte is taken: 0x105 gives 5, which is sslVerTLS1_3, and 0x7700 gives 0, which is
  // sslVerMax. The higher bits do not make the record invalid, so AdminPort 7000 is still read.
  Key(NetworkKey)->WriteDWord("SSL_MinVersion", 0x105);
  Key(NetworkKey)->WriteDWord("SSL_MaxVersion", 0x7700);
  Key(NetworkKey)->WriteDWord("AdminPort", 7000);
  FConfig.Load();
  EXPECT_EQ(FConfig.Data().Network.SSL.MinVersion, TSSLVersionMethod::sslVerTLS1_3);
  EXPECT_EQ(FConfig.Data().Network.SSL.MaxVersion, TSSLVersionMethod::sslVerMax);
  EXPECT_EQ(FConfig.Data().Network.AdminPort, 7000);
}

TEST_F(ServerConfigTest, ApplyTakesThePasswordOnlyWhenAsked) {
  struct Case {
    bool save;
    const char* offered;
    const char* expected;
  };
  // Each case is save, offered, expected. With save false the old password stays whatever is
  // offered, even an empty one. With save true the offered value wins, empty included, which is
  // how a password is cleared.
  const Case cases[] = {{false, "other", "old"}, {false, "", "old"}, {true, "", ""}, {true, "new", "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.save ? "save " : "keep ") + c.offered);
    auto start = Defaults();
    start.General.AdminPassword = "old";
    // Seeding with save true makes every case start from old, whatever password the previous
    // iteration left behind.
    start.General.SaveAdminPassword = true;
    FConfig.Apply(start);

    auto next = Changed();
    next.General.SaveAdminPassword = c.save;
    next.General.AdminPassword = c.offered;
    FConfig.Apply(next);
    EXPECT_EQ(FConfig.Data().General.AdminPassword, c.expected);
    // The rest of the record still applies when the password is kept.
    EXPECT_EQ(FConfig.Data().Network.AdminPort, 9650);
    // The password kept or taken is also what reaches the registry.
    EXPECT_EQ(Reloaded().General.AdminPassword, c.expected);
  }
}

TEST_F(ServerConfigTest, ThePasswordResetChangesNothingElse) {
  FConfig.Load();
  FConfig.Apply(Changed());
  // Starting from the current data, only the password is cleared, with save set, as a password
  // reset does.
  auto reset = FConfig.Data();
  reset.General.AdminPassword.clear();
  reset.General.SaveAdminPassword = true;
  FConfig.Apply(reset);

  auto expected = Changed();
  expected.General.AdminPassword.clear();
  ExpectStoredFieldsEqual(FConfig.Data(), expected);
  ExpectStoredFieldsEqual(Reloaded(), expected);
  const auto stored = Key(GeneralKey)->ReadString("AdminPassword");
  ASSERT_TRUE(stored.has_value());
  // An empty password is still written in encrypted form and decrypts to an empty string.
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(*stored));
  EXPECT_EQ(TSimpleConfigCrypt::DecryptValue(*stored), "");
}

TEST_F(ServerConfigTest, AnInvalidRecordIsRefusedAndChangesNothing) {
  FConfig.Load();
  FConfig.Apply(Changed());
  const int changesBefore = FChanges;

  using Mutator = void (*)(TMobileCameraServerConfigData&);
  // Each mutator pushes one field just outside its accepted range: ports below 1 or above 65535,
  // or the version value 6. The bounds 1 and 65535 are shown valid at the end.
  const Mutator mutators[] = {
      [](TMobileCameraServerConfigData& d) { d.Network.AdminPort = 0; },
      [](TMobileCameraServerConfigData& d) { d.Network.HTTPPort = 65536; },
      [](TMobileCameraServerConfigData& d) { d.Network.StreamPort = -1; },
      [](TMobileCameraServerConfigData& d) { d.Network.SSL.AdminPort = 65536; },
      [](TMobileCameraServerConfigData& d) { d.Network.SSL.HTTPPort = 0; },
      [](TMobileCameraServerConfigData& d) { d.Network.SSL.StreamPort = 0; },
      [](TMobileCameraServerConfigData& d) { d.Network.SSL.MinVersion = static_cast<TSSLVersionMethod>(6); },
      [](TMobileCameraServerConfigData& d) { d.Network.SSL.MaxVersion = static_cast<TSSLVersionMethod>(6); },
  };
  for (size_t i = 0; i < std::size(mutators); ++i) {
    SCOPED_TRACE(i);
    // Each bad record starts from the defaults, so the single mutated field is the only thing that
    // can make it invalid.
    auto bad = Defaults();
    mutators[i](bad);
    // Validate alone already rejects the record, and Apply must then throw instead of storing it.
    EXPECT_FALSE(bad.Validate());
    try {
      FConfig.Apply(bad);
      ADD_FAILURE() << "applied";
    } catch (const EMobileCameraServerConfig& e) {
      EXPECT_STREQ(e.what(), "Invalid configuration data");
    }
    // Neither memory nor the registry may move away from the previously applied Changed() record.
    ExpectStoredFieldsEqual(FConfig.Data(), Changed());
    ExpectStoredFieldsEqual(Reloaded(), Changed());
  }
  EXPECT_EQ(FChanges, changesBefore);

  auto edges = Changed();
  edges.Network.AdminPort = 1;
  edges.Network.SSL.StreamPort = 65535;
  EXPECT_NO_THROW(FConfig.Apply(edges));
}

// A store that fails part way through the batch, and one that cannot be reached at all.
TEST_F(ServerConfigTest, AConfigurationTheStoreRefusesIsNotApplied) {
  FConfig.Load();
  FConfig.Apply(Changed());
  const int changesBefore = FChanges;
  auto next = Defaults();
  next.General.AdminPassword = "next";
  next.General.SaveAdminPassword = true;

  // Refusing one value makes the store fail part way through the batch of writes.
  RefuseValue("SSL_CipherList");
  EXPECT_THROW(FConfig.Apply(next), EMobileCameraServerConfig);
  ExpectStoredFieldsEqual(FConfig.Data(), Changed());
  EXPECT_EQ(FChanges, changesBefore);
  // The values written before the refused one were undone with it.
  ExpectStoredFieldsEqual(Reloaded(), Changed());
  // While the value is still refused, Save reports failure by returning false instead of throwing.
  EXPECT_FALSE(FConfig.Save());

  // With the whole store out of reach, Apply throws with the SConfigurationNotStored message
  // rather than the validation one.
  MoveStoreToUnwritablePlace();
  try {
    FConfig.Apply(next);
    ADD_FAILURE() << "applied";
  } catch (const EMobileCameraServerConfig& e) {
    EXPECT_STREQ(e.what(), SConfigurationNotStored);
  }
  EXPECT_FALSE(FConfig.Save());
  ExpectStoredFieldsEqual(FConfig.Data(), Changed());
  EXPECT_EQ(FChanges, changesBefore);
  MoveStoreBack();
  // Once the store is back, it still holds the earlier Changed() record, not next.
  ExpectStoredFieldsEqual(Reloaded(), Changed());
}

TEST(ServerConfigData, TravelsAsFourRecordBlocksWithTheSSLBlockInsideNetwork) {
  const auto data = Changed();
  // The bytes are a TCommParams list of four byte-typed params in fixed order, each itself a
  // serialized TCommParams.
  const TBytes bytes = data.Serialize();
  ASSERT_FALSE(bytes.empty());

  TCommParams params;
  ASSERT_TRUE(params.Deserialize(bytes));
  ASSERT_EQ(params.Count(), 4u);
  const char* order[] = {"General", "Network", "Streaming", "Advanced"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(params.Param(i).Name(), order[i]);
    EXPECT_EQ(params.Param(i).ParamType(), ptBytes);
  }
  TCommParams general;
  ASSERT_TRUE(general.Deserialize(params.ReadBytesParam("General")));
  EXPECT_EQ(general.ReadStringParam("AdminPassword"), "s3cret");
  // Booleans travel as the strings True and False, versions as their enum names and ports as
  // integers; unlike the registry, SaveAdminPassword travels too.
  EXPECT_EQ(general.ReadStringParam("SaveAdminPassword"), "True");
  TCommParams network;
  ASSERT_TRUE(network.Deserialize(params.ReadBytesParam("Network")));
  EXPECT_EQ(network.ReadIntegerParam("AdminPort"), 9650);
  TCommParams ssl;
  // SSL is nested one level deeper, as a byte param inside the Network block.
  ASSERT_TRUE(ssl.Deserialize(network.ReadBytesParam("SSL")));
  EXPECT_EQ(ssl.ReadStringParam("UseSSL"), "True");
  EXPECT_EQ(ssl.ReadStringParam("MinVersion"), "sslVerTLS1_3");
  EXPECT_EQ(ssl.ReadStringParam("MaxVersion"), "sslVerTLS1_3");
  EXPECT_EQ(ssl.ReadIntegerParam("StreamPort"), 9452);
  TCommParams streaming;
  ASSERT_TRUE(streaming.Deserialize(params.ReadBytesParam("Streaming")));
  EXPECT_EQ(streaming.ReadStringParam("WaitingInputMessage"), "False");

  TMobileCameraServerConfigData back;
  ASSERT_TRUE(back.Deserialize(bytes));
  ExpectStoredFieldsEqual(back, data);
  // SaveAdminPassword survives the byte round trip even though the registry drops it.
  EXPECT_TRUE(back.General.SaveAdminPassword);
}

TEST(ServerConfigData, VersionNamesAreReadIgnoringCaseAndUnknownOnesAreLeft) {
  TMobileCameraServerConfigDataNetworkSsl ssl;
  TCommParams params;
  // The three ports are supplied so that the record loads and only the version strings are under
  // test.
  params.CreateIntegerParam("AdminPort", 1);
  params.CreateIntegerParam("HTTPPort", 2);
  params.CreateIntegerParam("StreamPort", 3);
  params.CreateStringParam("MinVersion", "SSLVERTLS1_1");
  params.CreateStringParam("MaxVersion", "sslVerTLS9");
  ASSERT_TRUE(TRecordSerialization::LoadRecordParams(ssl, params));
  // Matching ignores case, so SSLVERTLS1_1 reads as sslVerTLS1_1, while the unknown name leaves
  // MaxVersion as the fresh record had it, and loading still succeeds.
  EXPECT_EQ(ssl.MinVersion, TSSLVersionMethod::sslVerTLS1_1);
  EXPECT_EQ(ssl.MaxVersion, TSSLVersionMethod::sslVerMax);
}

TEST(ServerConfigData, DamagedOrIncompleteDataGivesFalseAndTheDefaultsAfterTheFailure) {
  TMobileCameraServerConfigData data = Changed();
  // Unparseable bytes return false and reset the whole record to the defaults, wiping the
  // Changed() values.
  EXPECT_FALSE(data.Deserialize(TBytes{1, 2, 3}));
  ExpectStoredFieldsEqual(data, Defaults());
  EXPECT_FALSE(data.Deserialize(TBytes()));

  // "Streaming" missing: General and Network are read, Advanced keeps its default.
  const auto changed = Changed();
  TCommParams params;
  params.CreateBytesParam("General", changed.General.Serialize());
  params.CreateBytesParam("Network", changed.Network.Serialize());
  params.CreateBytesParam("Advanced", changed.Advanced.Serialize());
  // The call returns false even though the blocks before the gap were loaded, while the fields
  // from the gap onward hold defaults.
  EXPECT_FALSE(data.Deserialize(params.Serialize()));
  EXPECT_EQ(data.General.AdminPassword, "s3cret");
  EXPECT_EQ(data.Network.SSL.StreamPort, 9452);
  EXPECT_TRUE(data.Streaming.WaitingInputMessage);
  EXPECT_FALSE(data.Advanced.DoNotShowCameraList);

  // A Network block without its required port fails there.
  TCommParams broken;
  broken.CreateBytesParam("General", changed.General.Serialize());
  broken.CreateBytesParam("Network", TCommParams().Serialize());
  broken.CreateBytesParam("Streaming", changed.Streaming.Serialize());
  broken.CreateBytesParam("Advanced", changed.Advanced.Serialize());
  EXPECT_FALSE(data.Deserialize(broken.Serialize()));
  // Failing in Network leaves Streaming at its default rather than the false carried in the later
  // block.
  EXPECT_TRUE(data.Streaming.WaitingInputMessage);
}

}  // namespace
}  // namespace roamlens
