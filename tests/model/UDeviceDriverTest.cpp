/*
 * Checks how device-driver records are stored and read back. Extra connection ports and per-driver
 * extra parameters are written as a count key plus one REC<n> bytes parameter per item, under a
 * prefix the caller gives, and both the params form and the bytes form are read back. The tests
 * pin how the lenient readers and the strict readers treat short counts and oversized counts. They
 * also cover the preset field table, the coordinate-change callback, the class-reference queries
 * that the driver class macro provides, and the media-driver message table, which is rebuilt when
 * the active language is set.
 */
#include "UDeviceDriver.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ULocalization.h"
#include "UMediaDriverMessages.h"
#include "UModelTestSupport.h"
#include "URecordSerialization.h"
#include "UTraducao.h"

namespace roamlens {
namespace {

using model_test::Layout;
using model_test::Parse;
using Keys = std::vector<std::string>;

// The two ports differ in every field, so a swapped or lost field shows up when the records are
// read back.
TDeviceDriverExtraConnectionPortArray TwoPorts() { return {{true, "RTSP", 554}, {false, "Events", 8090}}; }

// The first driver carries two parameters and the second carries none, so both the nested list and
// the empty list are covered.
TDeviceDriverExtraParameterDriverArray TwoDrivers() {
  return {{3, {{"Lane", "2"}, {"Mode", "fast"}}}, {7, {}}};
}

TEST(DeviceDriverTypes, KeyLayouts) {
  TCommParams ports;
  SaveExtraConnectionPortsParams(TwoPorts(), ports, "ExtraPorts");
  EXPECT_EQ(Layout(ports.Serialize()), (Keys{"ExtraPortsCO:I", "ExtraPortsREC0:Y", "ExtraPortsREC1:Y"}));
  EXPECT_EQ(ports.ReadIntegerParam("ExtraPortsCO"), 2);
  EXPECT_EQ(Layout(ports.ReadBytesParam("ExtraPortsREC0")), (Keys{"Active:B", "PortType:S", "Port:I"}));

  TCommParams drivers;
  SaveExtraParameterDriversParams(TwoDrivers(), drivers, "ExtraParameters");
  // At the driver level only the count key takes the prefix, and the item keys are bare REC0 and
  // REC1. Each driver record then nests its own parameter list under the prefix, as the next check
  // shows.
  EXPECT_EQ(Layout(drivers.Serialize()), (Keys{"ExtraParametersCO:I", "REC0:Y", "REC1:Y"}));
  const TBytes first = drivers.ReadBytesParam("REC0");
  EXPECT_EQ(Layout(first),
            (Keys{"DriverType:I", "ExtraParametersCO:I", "ExtraParametersREC0:Y", "ExtraParametersREC1:Y"}));
  EXPECT_EQ(Layout(Parse(first)->ReadBytesParam("ExtraParametersREC1")), (Keys{"Parameter:S", "Value:S"}));

  TDeviceDriverExtraConnectionPortArray portsBack;
  ReadExtraConnectionPortsParams(portsBack, ports, "ExtraPorts");
  ASSERT_EQ(portsBack.size(), 2u);
  EXPECT_TRUE(portsBack[0].Active);
  EXPECT_EQ(portsBack[1].PortType, "Events");
  EXPECT_EQ(portsBack[1].Port, 8090);

  TDeviceDriverExtraParameterDriverArray driversBack;
  ASSERT_TRUE(LoadExtraParameterDriversBytes(driversBack, SaveExtraParameterDriversBytes(TwoDrivers())));
  ASSERT_EQ(driversBack.size(), 2u);
  EXPECT_EQ(driversBack[0].DriverType, 3);
  ASSERT_EQ(driversBack[0].ExtraParameters.size(), 2u);
  EXPECT_EQ(driversBack[0].ExtraParameters[1].Value, "fast");
  EXPECT_TRUE(driversBack[1].ExtraParameters.empty());

  // The bytes form uses no prefix at all: a bare CO count and bare REC keys.
  EXPECT_EQ(Layout(SaveExtraConnectionPortsBytes(TwoPorts())), (Keys{"CO:I", "REC0:Y", "REC1:Y"}));
  // An empty array still saves a count key. Loading that block empties the array that was left
  // over from the earlier read.
  ASSERT_TRUE(LoadExtraConnectionPortsBytes(portsBack, SaveExtraConnectionPortsBytes({})));
  EXPECT_TRUE(portsBack.empty());
}

TEST(DeviceDriverTypes, RecordLoadsAreLenient) {
  TDeviceDriverExtraConnectionPort port{true, "x", 9};
  // Bytes that are no parameter set still load with true, and every field is reset to its zero
  // value rather than kept.
  EXPECT_TRUE(port.Load(TBytes{1, 2, 3}));
  EXPECT_FALSE(port.Active);
  EXPECT_EQ(port.PortType, "");
  EXPECT_EQ(port.Port, 0);
  TDeviceDriverExtraParameterDriver driver;
  TCommParams wide;
  // DriverType keeps only its low byte, so the stored 0x105 reads back as 5.
  wide.CreateIntegerParam("DriverType", 0x105);
  EXPECT_TRUE(driver.Load(wide.Serialize()));
  EXPECT_EQ(driver.DriverType, 5);
}

// Builds a block with a CO count and `items` REC parameters, each holding a driver record numbered
// from 1. The same block is fed to the port reader and to the driver reader, and giving count and
// items different values sets up the mismatches.
TBytes PortsBlock(int32_t count, int32_t items) {
  TCommParams params;
  params.CreateIntegerParam("CO", count);
  for (int32_t i = 0; i < items; ++i) {
    TDeviceDriverExtraParameterDriver d{static_cast<uint8_t>(i + 1), {}};
    params.CreateBytesParam("REC" + std::to_string(i), d.Save());
  }
  return params.Serialize();
}

TEST(DeviceDriverTypes, CountMismatchesAndTheCountAttack) {
  struct Case {
    const char* name;
    int32_t count;
    int32_t items;
    bool portsOk;          // the required reader
    size_t portsLength;
    size_t driversLength;  // the lenient reader
  };
  // The bound is the number of parameters in the set, CO included. With two items the set holds
  // three parameters, so a count of 3 sizes the arrays to 3, while a count of 4, a negative count
  // or INT32_MAX leaves them empty.
  const Case cases[] = {
      {"count 3, two items", 3, 2, false, 3, 3},
      {"count 2, two items", 2, 2, true, 2, 2},
      // Stored or received counts never size an array beyond the parameters the set holds.
      {"count 2^31-1", std::numeric_limits<int32_t>::max(), 2, false, 0, 0},
      {"count negative", -1, 2, false, 0, 0},
      {"count above the parameters", 4, 2, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes block = PortsBlock(c.count, c.items);
    // The arrays start with five elements, so the expected lengths prove that the readers resize
    // the array instead of appending to it or keeping stale items.
    TDeviceDriverExtraConnectionPortArray ports(5);
    TCommParams params;
    params.Deserialize(block);
    if (c.portsOk) {
      EXPECT_NO_THROW(ReadExtraConnectionPortsParams(ports, params, ""));
    } else {
      // The strict reader resizes before it reaches the missing REC2. So with count 3 it throws
      // EParamNotFound yet leaves three elements behind.
      EXPECT_THROW(ReadExtraConnectionPortsParams(ports, params, ""), EParamNotFound);
    }
    EXPECT_EQ(ports.size(), c.portsLength);
    // The bytes loader reports the same outcome as the params reader, but as a bool instead of an
    // exception.
    EXPECT_EQ(LoadExtraConnectionPortsBytes(ports, block), c.portsOk);

    TDeviceDriverExtraParameterDriverArray drivers(5);
    // The lenient reader returns true even for a rejected count. It shows the rejection only as an
    // empty array.
    EXPECT_TRUE(LoadExtraParameterDriversBytes(drivers, block));
    ASSERT_EQ(drivers.size(), c.driversLength);
    // With count 3 the second driver keeps the type 2 stored by the i + 1 numbering, and the
    // missing third driver comes back with its defaults.
    if (c.driversLength == 3) {
      EXPECT_EQ(drivers[1].DriverType, 2);
      EXPECT_EQ(drivers[2].DriverType, 0);
      EXPECT_TRUE(drivers[2].ExtraParameters.empty());
    }
  }
}

TEST(DeviceDriverTypes, PresetFieldTable) {
  // A preset record serializes through the generic record walk in its field-table order: ID, then
  // Description.
  const TPreset preset{4, "Door"};
  EXPECT_EQ(Layout(TRecordSerialization::Serialize(preset)), (Keys{"ID:I", "Description:S"}));
  TPreset back;
  ASSERT_TRUE(TRecordSerialization::Deserialize(back, TRecordSerialization::Serialize(preset)));
  EXPECT_EQ(back.ID, 4);
  EXPECT_EQ(back.Description, "Door");
}

class TCoordinateDriver : public TDeviceDriver {
  ROAMLENS_DEVICE_DRIVER_CLASS(TCoordinateDriver, TDeviceDriver)
  static bool SupportsCoordinates() { return true; }
  static TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() { return {{true, "Events", 1}}; }
};

class TOtherDriver : public TDeviceDriver {
  ROAMLENS_DEVICE_DRIVER_CLASS(TOtherDriver, TDeviceDriver)
};

// The first call, with 0,0, fires nothing, which shows that a new driver starts at 0,0. The
// callback runs only when latitude or longitude differs from the stored value, and clearing the
// callback still lets the values update.
TEST(DeviceDriver, SetCoordinatesFiresOnlyOnChange) {
  TDeviceDriver driver;
  int fired = 0;
  driver.OnCoordinatesChanged = [&](TDeviceDriver& d) {
    EXPECT_EQ(&d, &driver);
    ++fired;
  };
  driver.SetCoordinates(0.0f, 0.0f);
  EXPECT_EQ(fired, 0);
  driver.SetCoordinates(-23.5f, -46.6f);
  EXPECT_EQ(fired, 1);
  driver.SetCoordinates(-23.5f, -46.6f);
  EXPECT_EQ(fired, 1);
  driver.SetCoordinates(-23.5f, -46.7f);
  EXPECT_EQ(fired, 2);
  EXPECT_FLOAT_EQ(driver.Longitude(), -46.7f);
  driver.OnCoordinatesChanged = nullptr;
  driver.SetCoordinates(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(driver.Latitude(), 1.0f);
}

// ClassRef returns a class object whose queries reach the static overrides of the class using the
// macro, and fall back to empty answers on the base. InheritsFrom follows the declared base only,
// and Create builds an instance whose ClassType is that same class object.
TEST(DeviceDriver, ClassReferences) {
  const TDeviceDriverClass base = TDeviceDriver::ClassRef();
  const TDeviceDriverClass derived = TCoordinateDriver::ClassRef();
  EXPECT_FALSE(base->SupportsCoordinates());
  EXPECT_TRUE(base->GetExtraConnectionPorts().empty());
  EXPECT_TRUE(base->GetExtraParameters().empty());
  EXPECT_TRUE(derived->SupportsCoordinates());
  EXPECT_EQ(derived->GetExtraConnectionPorts().size(), 1u);
  EXPECT_TRUE(derived->GetExtraParameters().empty());
  EXPECT_TRUE(derived->InheritsFrom(base));
  EXPECT_FALSE(base->InheritsFrom(derived));
  EXPECT_FALSE(derived->InheritsFrom(TOtherDriver::ClassRef()));
  const auto made = derived->Create();
  EXPECT_EQ(made->ClassType(), derived);
  EXPECT_EQ(made->ClassType()->Name, "TCoordinateDriver");
}

TEST(MediaDriverMessages, TableFollowsTheActiveLanguage) {
  // The enum has 30 members but the table has 29 messages with IDs from 1, so the first member has
  // no message. Before any registration, while language index 0 is active, the table is empty.
  EXPECT_EQ(EnumCount<TMediaDriverMessageID>(), 30u);
  if (GetActiveLanguageIndex() == 0) {
    EXPECT_TRUE(GetMediaDriverMessages().empty());
  }
  // Registering the startup hook and then setting a language fills the table through the language
  // update.
  RegisterMediaDriverMessagesStartup();
  SetActiveLanguage("");
  const auto messages = GetMediaDriverMessages();
  ASSERT_EQ(messages.size(), 29u);
  for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(static_cast<size_t>(messages[i].ID), i + 1);
  EXPECT_EQ(messages[7].MsgType, TMediaDriverMessageType::cmtAttention);  // midFrameRateLimiter
  EXPECT_EQ(messages[8].MsgType, TMediaDriverMessageType::cmtInfo);
  // The resource keys do not follow the message order, so spot checks pin several positions.
  EXPECT_EQ(messages[0].Msg, GetTranslatedText("IDS_10000"));
  EXPECT_EQ(messages[16].Msg, GetTranslatedText("IDS_10021"));  // midNotSupResolution
  EXPECT_EQ(messages[23].Msg, GetTranslatedText("IDS_10028"));  // midConfigH265
  EXPECT_EQ(messages[28].Msg, GetTranslatedText("IDS_10027"));
  for (const auto& m : messages) {
    EXPECT_FALSE(m.Msg.empty());
    EXPECT_NE(m.Msg.rfind("IDS_", 0), 0u) << "no base-language text for " << EnumToName(m.ID);
  }
  // Removes the handler that registration added, so later tests that switch the language do not
  // rebuild this table.
  LanguageUpdateNotifier().Unsubscribe(&UpdateMediaDriverMessages);
}

}  // namespace
}  // namespace roamlens
