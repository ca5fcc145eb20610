/*
 * Tests the mobile device store. TMobileDevicePasswordManager derives a key from a device name,
 * encrypts stored passwords with it and builds MD5 login digests. TMobileDevicesManager keeps the
 * device list in memory and mirrors each device as a registry subkey under MobileDevicesKey.
 * Device() builds records the way a client sends them, with the password already encrypted under
 * the name, and tests hold the manager through std::lock_guard while using the pointers Locate and
 * GetDevice return.
 */
#include "UMobileDevicesManager.h"

#include <gtest/gtest.h>

#include "URegistryTestSupport.h"
#include "UCommParams.h"
#include "UFuncoesCrypt.h"
#include "UMobileDevicePasswordManager.h"

namespace roamlens {
namespace {

using testing_support::RegistryTest;
using PM = TMobileDevicePasswordManager;

// General.Password holds the encrypted form, and the tests below expect the manager to keep and
// store it as given; an empty plain password gives an empty stored one.
TMobileDeviceData Device(const std::string& name, const std::string& description = "",
                         const std::string& plainPassword = "", bool active = true) {
  TMobileDeviceData data;
  data.SetDefaults();
  data.General.Name = name;
  data.General.Description = description;
  data.General.Password = PM::CryptPassword(TMobileDevicePasswordManagerOperation::dpEncrypt, name, plainPassword);
  data.General.Active = active;
  return data;
}

// Writes each byte as two uppercase hex digits, high nibble first; for example the byte 0x3C
// becomes 3C, the same text form MakePasswordHash returns.
std::string Hex(const TMobileDeviceLoginDigest& digest) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : digest) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::unique_ptr<TRegistryKey> DevicesKey() { return OpenRegistryKey(HKEY_LOCAL_MACHINE, MobileDevicesKey, true); }

TEST(MobileDevicePasswords, TheDeviceKeyDependsOnTheNameAloneIgnoringCase) {
  const std::string key = PM::DeviceKey("Phone1");
  // Every name, the empty one included, maps to 32 uppercase hex characters.
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(PM::DeviceKey("PHONE1"), key);
  EXPECT_EQ(PM::DeviceKey("phone1"), key);
  EXPECT_NE(PM::DeviceKey("Phone2"), key);
  EXPECT_NE(PM::DeviceKey("1enohP"), key);
  // Case folding also covers non-ASCII letters, so both spellings give one key.
  EXPECT_EQ(PM::DeviceKey("Ärger"), PM::DeviceKey("äRGER"));
  EXPECT_EQ(PM::DeviceKey("").size(), 32u);
}

TEST(MobileDevicePasswords, PasswordsAreStoredEncryptedWithTheDeviceKey) {
  using enum TMobileDevicePasswordManagerOperation;
  const std::string stored = PM::CryptPassword(dpEncrypt, "Phone1", "pässword");
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("pässword"), std::string::npos);
  EXPECT_EQ(stored, PM::CryptPassword(dpEncrypt, "Phone1", "pässword"));
  // Encryption is deterministic: TCrypt with RC5 and an MD5-hashed key, keyed by the DeviceKey of
  // the name.
  EXPECT_EQ(stored, TCrypt::Encrypt("pässword", PM::DeviceKey("Phone1"), ctRC5, htMD5));
  // Decryption goes through DeviceKey, so phone1 opens what Phone1 encrypted, while another name
  // does not.
  EXPECT_EQ(PM::CryptPassword(dpDecrypt, "phone1", stored), "pässword");
  EXPECT_NE(PM::CryptPassword(dpDecrypt, "Phone2", stored), "pässword");
  // Empty input and an operation value outside the enum both give an empty string.
  EXPECT_EQ(PM::CryptPassword(dpEncrypt, "Phone1", ""), "");
  EXPECT_EQ(PM::CryptPassword(static_cast<TMobileDevicePasswordManagerOperation>(7), "Phone1", "x"), "");
}

TEST(MobileDevicePasswords, TheLoginDigestIsTheMD5OfThePrefixedPassword) {
  // The hash covers LoginDigestPrefix, ten characters, followed by the password; an empty password
  // gives an empty hash and an all-zero digest.
  EXPECT_EQ(PM::LoginDigestPrefix.size(), 10u);
  EXPECT_EQ(PM::MakePasswordHash(""), "");
  const std::string hash = PM::MakePasswordHash("secret");
  EXPECT_EQ(hash, TCrypt::Hash(std::string(PM::LoginDigestPrefix) + "secret"));
  EXPECT_EQ(Hex(PM::MakeLoginDigest("secret")), hash);
  EXPECT_EQ(PM::MakeLoginDigest(""), TMobileDeviceLoginDigest{});

  const std::string stored = PM::CryptPassword(TMobileDevicePasswordManagerOperation::dpEncrypt, "Phone1", "secret");
  // The stored password is read through the name's key, so any case of the name works, and the hex
  // hash matches in either letter case.
  EXPECT_TRUE(PM::CompareHashPassword("Phone1", stored, hash));
  EXPECT_TRUE(PM::CompareHashPassword("PHONE1", stored, AnsiLowerCase(hash)));
  EXPECT_FALSE(PM::CompareHashPassword("Phone1", stored, PM::MakePasswordHash("Secret")));
  EXPECT_FALSE(PM::CompareHashPassword("Phone1", stored, ""));
}

TEST(MobileDeviceRecord, TravelsAsAGeneralBlockFieldByField) {
  const TMobileDeviceData data = Device("Phone1", "Front door", "pw", false);
  const TBytes bytes = data.Serialize();
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(bytes));
  // The record is a single General block, in which Active travels as the string False.
  ASSERT_EQ(params.Count(), 1u);
  TCommParams general;
  ASSERT_TRUE(general.Deserialize(params.ReadBytesParam("General")));
  EXPECT_EQ(general.ReadStringParam("Name"), "Phone1");
  EXPECT_EQ(general.ReadStringParam("Description"), "Front door");
  EXPECT_EQ(general.ReadStringParam("Password"), data.General.Password);
  EXPECT_EQ(general.ReadStringParam("Active"), "False");

  TMobileDeviceData back;
  ASSERT_TRUE(back.Deserialize(bytes));
  EXPECT_EQ(back.General.Name, "Phone1");
  EXPECT_EQ(back.General.Description, "Front door");
  EXPECT_EQ(back.General.Password, data.General.Password);
  EXPECT_FALSE(back.General.Active);

  // Bad bytes return false and reset the record to its defaults: an empty name and Active true.
  EXPECT_FALSE(back.Deserialize(TBytes{9, 9, 9}));
  EXPECT_EQ(back.General.Name, "");
  EXPECT_TRUE(back.General.Active);
  TCommParams noGeneral;
  noGeneral.CreateStringParam("Name", "x");
  // Bytes that parse but lack a General block are refused as well.
  EXPECT_FALSE(back.Deserialize(noGeneral.Serialize()));
}

class MobileDevicesTest : public RegistryTest {
protected:
  TMobileDevicesManager FManager;
};

TEST_F(MobileDevicesTest, NamesMatchInAnyCaseAndKeepOneSubkey) {
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Phone1", "first")));
  // The manager is its own mutex, held here while Locate hands out a raw pointer into its list.
  std::lock_guard<TMobileDevicesManager> guard(FManager);
  TMobileDevice* device = FManager.Locate("PHONE1");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device, FManager.Locate("phone1"));

  // Adding an existing name in any case updates that device in place, so the pointer stays the
  // same and the count stays one.
  ASSERT_TRUE(FManager.AddOrUpdate(Device("PHONE1", "second")));
  EXPECT_EQ(FManager.Count(), 1);
  EXPECT_EQ(FManager.Locate("Phone1"), device);
  EXPECT_EQ(device->Data().General.Description, "second");

  const auto names = DevicesKey()->GetKeyNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "Phone1");  // the letter case it was added with
  const auto subkey = DevicesKey()->OpenChild("Phone1", false);
  EXPECT_EQ(subkey->ReadString("Description"), "second");
  // A device without a password gets an empty Password value, and Active is written as DWORD 1.
  EXPECT_EQ(subkey->ReadString("Password"), "");
  EXPECT_EQ(subkey->ReadDWord("Active"), 1u);
}

TEST_F(MobileDevicesTest, DevicesAreStoredAndLoadedBackSortedByName) {
  ASSERT_TRUE(FManager.AddOrUpdate(Device("zulu", "z", "pz")));
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Alpha", "a", "", false)));
  ASSERT_TRUE(FManager.AddOrUpdate(Device("mike", "m")));

  TMobileDevicesManager reloaded;
  // Initialize reads every subkey into a fresh manager, whose list comes back sorted by name.
  reloaded.Initialize();
  std::lock_guard<TMobileDevicesManager> guard(reloaded);
  ASSERT_EQ(reloaded.Count(), 3);
  EXPECT_EQ(reloaded.GetDevice(0)->Name(), "Alpha");
  EXPECT_EQ(reloaded.GetDevice(1)->Name(), "mike");
  EXPECT_EQ(reloaded.GetDevice(2)->Name(), "zulu");
  // An index out of range on either side gives nullptr.
  EXPECT_EQ(reloaded.GetDevice(3), nullptr);
  EXPECT_EQ(reloaded.GetDevice(-1), nullptr);
  EXPECT_FALSE(reloaded.GetDevice(0)->Data().General.Active);
  EXPECT_EQ(reloaded.Locate("ZULU")->Data().General.Password, Device("zulu", "z", "pz").General.Password);
  EXPECT_EQ(reloaded.Locate("nobody"), nullptr);

  TSerializableObjectDescriptionList list;
  // Each entry carries only the name and description, with an empty TUID and no extra columns.
  reloaded.GetDescriptionList(list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].Name, "Alpha");
  EXPECT_EQ(list[0].Description, "a");
  EXPECT_TRUE(list[0].TUID.IsEmpty());
  EXPECT_TRUE(list[0].ExtendedColumns.empty());
  EXPECT_EQ(list[2].Name, "zulu");
}

TEST_F(MobileDevicesTest, UnusableNamesAreRefused) {
  // Empty or blank names, and names holding a backslash (the registry path separator), are refused
  // before anything is stored.
  for (const char* name : {"", "   ", " \t ", "Left\\Right", "\\"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FManager.AddOrUpdate(Device(name)));
  }
  EXPECT_EQ(FManager.Count(), 0);
  EXPECT_TRUE(DevicesKey()->GetKeyNames().empty());
  // Blanks around an otherwise usable name do not make it unusable.
  EXPECT_TRUE(FManager.AddOrUpdate(Device(" padded ")));
}

TEST_F(MobileDevicesTest, AStoredDeviceWinsOverTheRecordItIsCreatedWithAndBadSubkeysAreSkipped) {
  const auto stored = DevicesKey()->OpenChild("Tablet", true);
  stored->WriteString("Description", "from the store");
  stored->WriteDWord("Active", 0);
  DevicesKey()->OpenChild("   ", true);  // cannot form a valid device

  // Initialize skips the blank subkey, leaving only Tablet.
  FManager.Initialize();
  ASSERT_EQ(FManager.Count(), 1);
  // Updating a device that already exists replaces its data with the offered record.
  ASSERT_TRUE(FManager.AddOrUpdate(Device("tablet", "offered")));
  std::lock_guard<TMobileDevicesManager> guard(FManager);
  EXPECT_EQ(FManager.Locate("Tablet")->Data().General.Description, "offered");

  // ClearAll empties only the list in memory; the Tablet subkey still holds the offered data.
  FManager.ClearAll();
  EXPECT_EQ(FManager.Count(), 0);
  // Re-created from the record, the stored subkey wins.
  ASSERT_TRUE(FManager.AddOrUpdate(Device("TABLET", "ignored")));
  EXPECT_EQ(FManager.Locate("tablet")->Data().General.Description, "offered");
}

TEST_F(MobileDevicesTest, ADeviceWithoutPasswordAcceptsAnyDigest) {
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Open")));
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Closed", "", "secret")));
  std::lock_guard<TMobileDevicesManager> guard(FManager);
  const TMobileDevice* open = FManager.Locate("open");
  // With no stored password, every digest passes, even an empty one or all zeros.
  for (const std::string& digest : {std::string(), std::string(32, '0'), PM::MakePasswordHash("whatever")})
    EXPECT_TRUE(open->ValidateAuthentication(digest));

  const TMobileDevice* closed = FManager.Locate("CLOSED");
  // A set password needs the digest of that exact text, so a difference in letter case fails.
  EXPECT_TRUE(closed->ValidateAuthentication(Hex(PM::MakeLoginDigest("secret"))));
  EXPECT_FALSE(closed->ValidateAuthentication(Hex(PM::MakeLoginDigest("Secret"))));
  EXPECT_FALSE(closed->ValidateAuthentication(""));
  EXPECT_FALSE(closed->ValidateAuthentication(std::string(32, '0')));
}

TEST_F(MobileDevicesTest, InUseStaysWithItsHolderAndReleaseClearsThePosition) {
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Phone")));
  std::lock_guard<TMobileDevicesManager> guard(FManager);
  TMobileDevice* device = FManager.Locate("Phone");
  EXPECT_FALSE(device->InUse());
  EXPECT_EQ(device->StreamerID(), 0);
  EXPECT_TRUE(device->Position().IsZeroed());
  EXPECT_FALSE(device->SetAtRest(0));

  // Only the first streamer is recorded; a second SetInUse while the device is held is ignored.
  device->SetInUse(5);
  device->SetInUse(7);  // another connection cannot take it
  EXPECT_TRUE(device->InUse());
  EXPECT_EQ(device->StreamerID(), 5);
  TLatLngValues where;
  where.Lat = 38.7f;
  where.Lng = -9.1f;
  device->SetPosition(where);
  EXPECT_FLOAT_EQ(device->Position().Lat, 38.7f);

  // Only the holding streamer can release the device. Release sets the ID to -1 and zeroes the
  // position, and a second release returns false.
  EXPECT_FALSE(device->SetAtRest(7));
  EXPECT_TRUE(device->InUse());
  EXPECT_TRUE(device->SetAtRest(5));
  EXPECT_FALSE(device->InUse());
  EXPECT_EQ(device->StreamerID(), -1);
  EXPECT_TRUE(device->Position().IsZeroed());
  EXPECT_FALSE(device->SetAtRest(5));

  // Once released, the device can be taken by a new streamer.
  device->SetInUse(9);
  EXPECT_EQ(device->StreamerID(), 9);
}

TEST_F(MobileDevicesTest, DeleteRemovesTheDeviceAndItsSubkeyEvenWhileInUse) {
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Keep")));
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Gone")));
  {
    std::lock_guard<TMobileDevicesManager> guard(FManager);
    // Streamer 3 holds the device, yet Delete below still removes it.
    FManager.Locate("Gone")->SetInUse(3);
  }
  // Delete matches names ignoring case and returns false for a name that is no longer, or never
  // was, present.
  EXPECT_TRUE(FManager.Delete("GONE"));
  EXPECT_FALSE(FManager.Delete("Gone"));
  EXPECT_FALSE(FManager.Delete("nobody"));
  EXPECT_EQ(FManager.Count(), 1);
  const auto names = DevicesKey()->GetKeyNames();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "Keep");
}

// A store that fails part way through the write, and one that cannot be reached at all: the
// device list in memory stays as the store has it.
TEST_F(MobileDevicesTest, WritesTheStoreRefusesChangeNothingInMemory) {
  ASSERT_TRUE(FManager.AddOrUpdate(Device("Phone", "old")));
  // Refusing the Active value makes every device write fail part way through.
  RefuseValue("Active");

  EXPECT_FALSE(FManager.AddOrUpdate(Device("Phone", "new", "pw")));
  // A new device fails as well, and no subkey is left behind for it.
  EXPECT_FALSE(FManager.AddOrUpdate(Device("Other", "new")));
  {
    std::lock_guard<TMobileDevicesManager> guard(FManager);
    EXPECT_EQ(FManager.Count(), 1);
    EXPECT_EQ(FManager.Locate("Phone")->Data().General.Description, "old");
    EXPECT_EQ(FManager.Locate("Phone")->Data().General.Password, "");
  }
  // The values written before the refused one were undone with it.
  EXPECT_EQ(DevicesKey()->OpenChild("Phone", false)->ReadString("Description"), "old");
  EXPECT_FALSE(DevicesKey()->ChildExists("Other"));

  MoveStoreToUnwritablePlace();
  // With the store unreachable, adds and updates return false while Delete throws EMobileDevice.
  EXPECT_FALSE(FManager.AddOrUpdate(Device("Phone", "new")));
  EXPECT_FALSE(FManager.AddOrUpdate(Device("Third")));
  EXPECT_THROW(FManager.Delete("Phone"), EMobileDevice);
  std::lock_guard<TMobileDevicesManager> guard(FManager);
  EXPECT_EQ(FManager.Count(), 1);
  EXPECT_EQ(FManager.Locate("Phone")->Data().General.Description, "old");
}

}  // namespace
}  // namespace roamlens
