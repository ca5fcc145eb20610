/*
 * Tests the serialized forms of the LPR records (coordinates, plate characters, engine properties,
 * metadata, plate data and plate lists) and the point-array and rectangle byte helpers. Each
 * record is checked for a round trip in its expected key:type layout, and for how decoding behaves
 * on partial, damaged or out-of-range input. SampleMetadata and SamplePlate build fully populated
 * records. TBlockBuilder assembles hand-made parameter blocks, often by copying an existing block
 * without some keys and adding replacements. Every case's input block is passed to
 * testkit::WriteLPRSeed with the reader kind that decodes it and a descriptive name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "UCommandTestKit.h"
#include "ULPRData.h"
#include "ULPRTestSeeds.h"

namespace roamlens {
namespace {

using testkit::Layout;
using testkit::TBlockBuilder;
using testkit::TLPRSeedReader;

// Eight distinct values from one base, the last two negated, so any two swapped fields or a lost
// sign makes two coordinate sets compare unequal; Corners(10) gives 10, 11, 12, 13, 14, 15, -16,
// -17.
TLPRCoordinates Corners(int32_t Base) {
  return {Base, Base + 1, Base + 2, Base + 3, Base + 4, Base + 5, -Base - 6, -Base - 7};
}

// Every field gets a non-default value, including two plate characters and all three
// value-with-confidence fields, so the metadata round trip exercises each key in its layout.
TLPRLicensePlateMetadata SampleMetadata() {
  TLPRLicensePlateMetadata m;
  m.LicensePlate = "AB123CD";
  m.Coordinates = Corners(10);
  m.BackgroundColor = 0xFFFFFF;
  m.Color = 0;
  m.PlateType = 2;
  m.Tips = {TLPRPlateChar{Corners(1), 1, 2, 'A', 90}, TLPRPlateChar{Corners(2), 3, 4, 'B', 80}};
  m.Country = "PT";
  m.Speed = 87;
  m.VehicleCoordinates = Corners(100);
  m.VehicleType = "CAR";
  m.Make = TLPRValueWithConfidence<std::string>::Create("Volvo", 0.75f);
  m.VehicleColor = TLPRValueWithConfidence<int32_t>::Create(0x00FF00, 0.5f);
  m.Model = TLPRValueWithConfidence<std::string>::Create("V70", 0.25f);
  m.VehicleYear = "2019";
  m.LPRBridgeDataJSON = R"({"lane":2})";
  return m;
}

// A picture whose colours change slowly enough for JPEG to keep them close.
TFastDIB SamplePicture(int32_t Width, int32_t Height) {
  // At 24 bits per pixel, red rises by 8 per column and green by 10 per row while blue stays 128;
  // at 17x9 the largest values are 40 + 16*8 = 168 and 60 + 8*10 = 140, both inside a byte.
  TFastDIB picture(Width, Height, 24);
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x)
      picture.SetPixel(x, y, TColorRGB{static_cast<uint8_t>(40 + x * 8), static_cast<uint8_t>(60 + y * 10), 128});
  return picture;
}

TLPRLicensePlateData SamplePlate(const std::string& Text) {
  // The plate's own LicensePlate comes from the argument, apart from Metadata.LicensePlate, so two
  // plates in a list can be told apart.
  TLPRLicensePlateData plate;
  plate.DateTime = TDateTime(46000.5);
  plate.Bitmap = SamplePicture(17, 9);
  plate.LicensePlate = Text;
  plate.Metadata = SampleMetadata();
  plate.EngineProperties.AnalyzePlateColors = true;
  return plate;
}

// Saves the plate into a fresh parameter block and returns its bytes; a failed save is recorded as
// a test failure but the bytes are still returned.
TBytes PlateParams(const TLPRLicensePlateData& Plate) {
  TCommParams params;
  EXPECT_TRUE(Plate.SaveParams(params));
  return params.Serialize();
}

TEST(LPRData, RecordsRoundTripInTheirLayouts) {
  const TLPRLicensePlateMetadata metadata = SampleMetadata();
  TLPRLicensePlateDataList plates;
  plates.Add(std::make_unique<TLPRLicensePlateData>(SamplePlate("ONE")));
  plates.Add(std::make_unique<TLPRLicensePlateData>(SamplePlate("TWO")));

  // Each case pairs a serialized block with a reload that decodes it into a fresh object, checks
  // the values, reports Deserialize's result through ok and re-serializes; layout is the expected
  // key:type sequence in order.
  struct Case {
    const char* name;
    TLPRSeedReader reader;
    TBytes block;
    std::function<TBytes(const TBytes&, bool&)> reload;
    std::string layout;
  };
  const std::vector<Case> cases = {
      {"coordinates", TLPRSeedReader::Coordinates, Corners(-3).Serialize(),
       [](const TBytes& b, bool& ok) {
         TLPRCoordinates r;
         ok = r.Deserialize(b);
         EXPECT_EQ(r, Corners(-3));
         return r.Serialize();
       },
       "X1:Integer Y1:Integer X2:Integer Y2:Integer X3:Integer Y3:Integer X4:Integer Y4:Integer"},
      {"character", TLPRSeedReader::PlateChar, metadata.Tips[1].Serialize(),
       [&](const TBytes& b, bool& ok) {
         TLPRPlateChar r;
         ok = r.Deserialize(b);
         EXPECT_EQ(r, metadata.Tips[1]);
         return r.Serialize();
       },
       "CRD:Bytes BCK:Integer CLR:Integer COD:Integer CNF:Integer"},
      {"engine properties", TLPRSeedReader::EngineProperties, TLPREngineProperties{true}.Serialize(),
       [](const TBytes& b, bool& ok) {
         TLPREngineProperties r;
         ok = r.Deserialize(b);
         EXPECT_TRUE(r.AnalyzePlateColors);
         return r.Serialize();
       },
       "AnalyzePlateColors:String"},
      {"metadata", TLPRSeedReader::Metadata, metadata.Serialize(),
       [&](const TBytes& b, bool& ok) {
         TLPRLicensePlateMetadata r;
         // Nine characters are put in first; the equality check below then requires Deserialize to
         // replace them with exactly the two stored ones.
         r.Tips.resize(9);
         ok = r.Deserialize(b);
         EXPECT_EQ(r, metadata);
         return r.Serialize();
       },
       "LicensePlate:String CRD:Bytes BCK:Integer CLR:Integer TYP:Integer CHR:Bytes COU:String SPD:Integer "
       "LBD:String VCD:Bytes VYR:String VTY:String MAN:String MANC:Single VMD:String VMDC:Single VCO:Integer "
       "VCOC:Single"},
      {"plate list", TLPRSeedReader::PlateList, plates.Serialize(),
       [](const TBytes& b, bool& ok) {
         TLPRLicensePlateDataList r;
         ok = r.Deserialize(b);
         EXPECT_EQ(r.Count(), 2);
         // Returns the layout text as bytes, which the loop compares with c.layout for this case
         // alone.
         const std::string layout = Layout(r.Serialize());
         return TBytes(layout.begin(), layout.end());
       },
       "CO:Integer REC0:Bytes REC1:Bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block's own key order and types are checked before it is reloaded.
    EXPECT_EQ(Layout(c.block), c.layout);
    bool ok = false;
    const TBytes again = c.reload(c.block, ok);
    EXPECT_TRUE(ok);
    // A JPEG picture does not come back bit for bit: the list compares layouts only.
    if (c.reader == TLPRSeedReader::PlateList)
      EXPECT_EQ(std::string(again.begin(), again.end()), c.layout);
    else
      EXPECT_EQ(again, c.block);
    testkit::WriteLPRSeed(c.reader, std::string("data-") + c.name, c.block);
  }

  TCommParams block;
  block.Deserialize(TLPREngineProperties{true}.Serialize());
  // The flag is stored as the text True, matching the String type in its layout.
  EXPECT_EQ(block.ReadStringParam("AnalyzePlateColors"), "True");
  block.Deserialize(metadata.Serialize());
  // Characters sit one level deeper: CHR holds its own block with a count CO and keys numbered
  // from CHR1, whereas list records are numbered from REC0.
  EXPECT_EQ(Layout(block.ReadBytesParam("CHR")), "CO:Integer CHR1:Bytes CHR2:Bytes");

  TCommParams list;
  list.Deserialize(plates.Serialize());
  EXPECT_EQ(list.ReadIntegerParam("CO"), 2);
  for (const char* rec : {"REC0", "REC1"}) {
    // Each list record wraps the plate in a ClassName/Data pair, and the plate's block carries its
    // picture under JPEGData.
    TCommParams item;
    item.Deserialize(list.ReadBytesParam(rec));
    EXPECT_EQ(Layout(item), "ClassName:String Data:Bytes");
    EXPECT_EQ(item.ReadStringParam("ClassName"), "TLPRLicensePlateData");
    EXPECT_EQ(Layout(item.ReadBytesParam("Data")),
              "DateTime:DateTime JPEGData:Bytes LicensePlate:String Metadata:Bytes EngineProperties:Bytes");
  }
}

TEST(LPRData, MetadataEdgeCases) {
  const TBytes goodChar = TLPRPlateChar{Corners(5), 1, 2, 'Z', 99}.Serialize();
  // From copies goodChar without its CRD key, and an empty CRD is then added, giving a character
  // whose scalars decode but whose corners do not.
  const TBytes badChar = TBlockBuilder().From(goodChar, {"CRD"}).Bytes("CRD", TBytes{}).Block();
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    std::function<void(const TLPRLicensePlateMetadata&)> check;
  };
  const std::vector<Case> cases = {
      {"only the plate text", TBlockBuilder().String("LicensePlate", "XY99").Block(), true,
       [](const TLPRLicensePlateMetadata& m) {
         EXPECT_EQ(m.LicensePlate, "XY99");
         EXPECT_EQ(m.Coordinates, TLPRCoordinates());
         EXPECT_EQ(m.BackgroundColor, -1);
         EXPECT_EQ(m.Color, -1);
         EXPECT_EQ(m.VehicleColor.Value, -1);
         EXPECT_TRUE(m.Tips.empty());
       }},
      {"empty block", TCommParams().Serialize(), true,
       [](const TLPRLicensePlateMetadata& m) {
         EXPECT_EQ(m.LicensePlate, "");
         EXPECT_TRUE(m.Tips.empty());
       }},
      {"bytes that are no block", TBytes{0xFF}, true,
       [](const TLPRLicensePlateMetadata& m) { EXPECT_EQ(m.LicensePlate, ""); }},
      {"plate corners present but empty",
       TBlockBuilder().Integer("BCK", 7).String("COU", "ES").Single("MANC", 0.5f).Bytes("CRD", TBytes{}).Block(),
       false,
       [](const TLPRLicensePlateMetadata& m) {
         // In the layout CRD comes before BCK, COU and MANC, so these values show decoding carries
         // on past the failed corners, though the result is false.
         EXPECT_EQ(m.BackgroundColor, 7);
         EXPECT_EQ(m.Country, "ES");
         EXPECT_FLOAT_EQ(m.Make.Confidence, 0.5f);
       }},
      {"vehicle corners apart from the plate's",
       TBlockBuilder().Bytes("CRD", Corners(1).Serialize()).Bytes("VCD", Corners(50).Serialize()).Block(), true,
       [](const TLPRLicensePlateMetadata& m) {
         EXPECT_EQ(m.Coordinates, Corners(1));
         EXPECT_EQ(m.VehicleCoordinates, Corners(50));
       }},
      {"vehicle corners do not decode", TBlockBuilder().Bytes("VCD", TBytes{1}).Block(), false, nullptr},
      {"three announced, one present",
       TBlockBuilder().Bytes("CHR", TBlockBuilder().Integer("CO", 3).Bytes("CHR1", goodChar).Block()).Block(), true,
       [](const TLPRLicensePlateMetadata& m) {
         // A count of 3 with only CHR1 present still succeeds and sizes the list to 3, leaving the
         // missing entries default-constructed.
         ASSERT_EQ(m.Tips.size(), 3u);
         EXPECT_EQ(m.Tips[0].Code, 'Z');
         EXPECT_EQ(m.Tips[1], TLPRPlateChar());
         EXPECT_EQ(m.Tips[2], TLPRPlateChar());
       }},
      {"a character with damaged corners",
       TBlockBuilder()
           .Bytes("CHR", TBlockBuilder().Integer("CO", 3).Bytes("CHR1", goodChar).Bytes("CHR2", badChar).Bytes("CHR3", goodChar).Block())
           .Block(),
       false,
       [](const TLPRLicensePlateMetadata& m) {
         // CHR2 fails and makes the result false, while the intact CHR3 stays default, so reading
         // stops at the first character that fails.
         ASSERT_EQ(m.Tips.size(), 3u);
         EXPECT_EQ(m.Tips[0].Code, 'Z');
         EXPECT_EQ(m.Tips[1].Code, 'Z');  // its scalars are read before its corners fail
         EXPECT_EQ(m.Tips[2], TLPRPlateChar());
       }},
      {"a negative character count",
       TBlockBuilder().Bytes("CHR", TBlockBuilder().Integer("CO", -1).Bytes("CHR1", goodChar).Block()).Block(), false,
       [](const TLPRLicensePlateMetadata& m) { EXPECT_TRUE(m.Tips.empty()); }},
      {"a huge character count",
       TBlockBuilder()
           .Bytes("CHR", TBlockBuilder().Integer("CO", std::numeric_limits<int32_t>::max()).Block())
           .Block(),
       false, [](const TLPRLicensePlateMetadata& m) { EXPECT_TRUE(m.Tips.empty()); }},
      {"the largest character count allowed",
       TBlockBuilder().Bytes("CHR", TBlockBuilder().Integer("CO", MaxLPRPlateChars).Block()).Block(), true,
       [](const TLPRLicensePlateMetadata& m) { EXPECT_EQ(m.Tips.size(), static_cast<size_t>(MaxLPRPlateChars)); }},
  };
  // Negative and oversized counts fail and leave Tips empty, while exactly MaxLPRPlateChars is
  // accepted and allocates that many default characters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoding starts from a full record rather than a default one; the "only the plate text" case
    // then shows that keys absent from the block reset their fields (colours to -1, Tips emptied)
    // instead of keeping old values.
    TLPRLicensePlateMetadata m = SampleMetadata();
    EXPECT_EQ(m.Deserialize(c.block), c.result);
    if (c.check) c.check(m);
    testkit::WriteLPRSeed(TLPRSeedReader::Metadata, std::string("metadata-") + c.name, c.block);
  }
}

TEST(LPRData, GeometryByteForms) {
  // Little-endian whatever the host: -2 is FE FF FF FF.
  const TBytes example = PointArrayToBytes({{-2, 1}, {0x01020304, -0x7FFFFFFF - 1}});
  EXPECT_EQ(example, (TBytes{0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0x80}));
  EXPECT_EQ(RectToBytes(Rect(-1, 2, 3, -4)),
            (TBytes{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF}));

  struct Case {
    size_t length;
    bool points;
    size_t pointCount;
    bool rect;
  };
  // Only lengths that are a multiple of 8 decode as points, one point per 8 bytes so 16 gives 2
  // and 0 gives an empty array, and only exactly 16 bytes decodes as a rectangle.
  const Case cases[] = {{0, true, 0, false},  {8, true, 1, false},   {12, false, 0, false},
                        {15, false, 0, false}, {16, true, 2, true},  {17, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TBytes data(c.length);
    for (size_t i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>(i + 1);
    // Sentinel points and a sentinel rect show that a failed decode leaves the output untouched,
    // while a successful one replaces the whole array.
    TPointArray points = {{9, 9}, {9, 9}, {9, 9}};
    EXPECT_EQ(BytesToPointArray(data, points), c.points);
    EXPECT_EQ(points.size(), c.points ? c.pointCount : 3u);
    TRect rect = Rect(7, 7, 7, 7);
    EXPECT_EQ(BytesToRect(data, rect), c.rect);
    if (c.rect) {
      // Filled with 1 to 16, the decoded rect must encode back to the same bytes.
      EXPECT_EQ(RectToBytes(rect), data);
    } else {
      EXPECT_EQ(rect, Rect(7, 7, 7, 7));
    }
    testkit::WriteLPRSeed(TLPRSeedReader::PointArray, "points-" + std::to_string(c.length), data);
    testkit::WriteLPRSeed(TLPRSeedReader::Rect, "rect-" + std::to_string(c.length), data);
  }
  TPointArray back;
  // Round trip of the explicit example, including the int32 minimum.
  ASSERT_TRUE(BytesToPointArray(example, back));
  EXPECT_EQ(back, (TPointArray{{-2, 1}, {0x01020304, -0x7FFFFFFF - 1}}));
}

// One point in the older parameter form: X and Y integer keys in a block of their own.
TBytes PointBlock(int32_t X, int32_t Y) { return TBlockBuilder().Integer("X", X).Integer("Y", Y).Block(); }

TEST(LPRData, OlderPointListEdgeCases) {
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    TPointArray expected;
  };
  const TPointArray start = {{1, 1}, {2, 2}, {3, 3}};
  // Missing count, a count stored as text, or bytes that are no block all succeed and keep the
  // array; zero empties it; negative, huge or above-MaxLPRPointCount counts fail and keep it. With
  // CO 5, the array grows to five, PT1 overwrites entry 0, the failing PT2 stops reading, entries
  // 1 and 2 keep their old values and the added ones are zero.
  const std::vector<Case> cases = {
      {"no count", TBlockBuilder().Bytes("PT1", PointBlock(5, 5)).Block(), true, start},
      {"count as text", TBlockBuilder().String("CO", "2").Block(), true, start},
      {"no block", TBytes{1, 2}, true, start},
      {"two points", TBlockBuilder().Integer("CO", 2).Bytes("PT1", PointBlock(-5, 6)).Bytes("PT2", PointBlock(7, -8)).Block(),
       true, {{-5, 6}, {7, -8}}},
      {"bad second point, more entries than before",
       TBlockBuilder().Integer("CO", 5).Bytes("PT1", PointBlock(-5, 6)).Bytes("PT2", TBlockBuilder().Integer("X", 1).Block()).Block(),
       false, {{-5, 6}, {2, 2}, {3, 3}, {0, 0}, {0, 0}}},
      {"negative count", TBlockBuilder().Integer("CO", -1).Block(), false, start},
      {"huge count", TBlockBuilder().Integer("CO", std::numeric_limits<int32_t>::max()).Block(), false, start},
      {"one above the cap", TBlockBuilder().Integer("CO", MaxLPRPointCount + 1).Block(), false, start},
      {"zero", TBlockBuilder().Integer("CO", 0).Block(), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPointArray points = start;
    EXPECT_EQ(DeserializePointArrayParams(c.block, points), c.result);
    EXPECT_EQ(points, c.expected);
    testkit::WriteLPRSeed(TLPRSeedReader::PointArrayParams, std::string("point-list-") + c.name, c.block);
  }
}

TEST(LPRData, PlatePictureTravelsAsJPEG) {
  const TLPRLicensePlateData plate = SamplePlate("AB123CD");
  // The stored block is the same one written as the plate-data seed and then decoded.
  const TBytes block = PlateParams(plate);
  testkit::WriteLPRSeed(TLPRSeedReader::PlateData, "plate-17x9", block);

  TLPRLicensePlateData back;
  ASSERT_TRUE(back.Deserialize(block));
  EXPECT_EQ(back.DateTime, plate.DateTime);
  EXPECT_EQ(back.LicensePlate, "AB123CD");
  EXPECT_EQ(back.Metadata, plate.Metadata);
  EXPECT_TRUE(back.EngineProperties.AnalyzePlateColors);
  ASSERT_EQ(back.Bitmap.Width(), 17);
  ASSERT_EQ(back.Bitmap.AbsHeight(), 9);
  EXPECT_EQ(back.Bitmap.BitsPerPixel(), 24);
  // Largest per-channel difference over all 17x9 pixels between original and decoded picture; JPEG
  // is lossy, so the test only bounds it at 24.
  int worst = 0;
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 17; ++x) {
      const TColorRGB a = plate.Bitmap.Pixel(x, y);
      const TColorRGB b = back.Bitmap.Pixel(x, y);
      worst = std::max({worst, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
    }
  EXPECT_LE(worst, 24);

  // A copy is deep and independent of its source.
  TLPRLicensePlateData copy(back);
  back.Metadata.Tips.clear();
  back.Bitmap.SetPixel(0, 0, TColorRGB{1, 2, 3});
  EXPECT_EQ(copy.Metadata.Tips.size(), 2u);
  EXPECT_NE(copy.Bitmap.Pixel(0, 0), (TColorRGB{1, 2, 3}));
  EXPECT_EQ(copy.Bitmap.Width(), 17);

  // Without a picture there is nothing to decode on the other side.
  TLPRLicensePlateData empty;
  // Saving such a plate still succeeds (PlateParams expects it), but decoding the saved block
  // returns false.
  EXPECT_TRUE(empty.JPEGData().empty());
  EXPECT_FALSE(TLPRLicensePlateData().Deserialize(PlateParams(empty)));
}

// The JPEG of a small picture whose frame header declares Width x Height instead.
TBytes WithDeclaredSize(TBytes Jpeg, uint16_t Width, uint16_t Height) {
  // Finds the first FF C0 (baseline start-of-frame) marker; in that segment height and width are
  // big-endian 16-bit values at offsets 5 and 7, and the bound i + 8 < size keeps the width's low
  // byte in range.
  for (size_t i = 0; i + 8 < Jpeg.size(); ++i) {
    if (Jpeg[i] == 0xFF && Jpeg[i + 1] == 0xC0) {
      Jpeg[i + 5] = static_cast<uint8_t>(Height >> 8);
      Jpeg[i + 6] = static_cast<uint8_t>(Height);
      Jpeg[i + 7] = static_cast<uint8_t>(Width >> 8);
      Jpeg[i + 8] = static_cast<uint8_t>(Width);
      return Jpeg;
    }
  }
  // With no such marker the test fails and the bytes come back unchanged.
  ADD_FAILURE() << "no frame header";
  return Jpeg;
}

TEST(LPRData, APlateLoadsOnlyWithAllItsParametersAndASoundPicture) {
  const TLPRLicensePlateData plate = SamplePlate("AB123CD");
  const TBytes block = PlateParams(plate);
  TCommParams saved;
  saved.Deserialize(block);
  const TBytes jpeg = saved.ReadBytesParam("JPEGData");
  ASSERT_GT(jpeg.size(), 100u);

  struct Case {
    const char* name;
    TBytes block;
    bool result;
  };
  // Every top-level key is required: dropping any one, or storing DateTime as a double, makes
  // loading fail. Damaged Metadata or EngineProperties bytes still load. A picture that is not
  // JPEG, is cut in half, or declares a size above MaxLPRPictureDimension is rejected.
  const std::vector<Case> cases = {
      {"no date", TBlockBuilder().From(block, {"DateTime"}).Block(), false},
      {"date as a double", TBlockBuilder().From(block, {"DateTime"}).Double("DateTime", 1).Block(), false},
      {"no picture", TBlockBuilder().From(block, {"JPEGData"}).Block(), false},
      {"no plate text", TBlockBuilder().From(block, {"LicensePlate"}).Block(), false},
      {"no metadata", TBlockBuilder().From(block, {"Metadata"}).Block(), false},
      {"no engine properties", TBlockBuilder().From(block, {"EngineProperties"}).Block(), false},
      {"damaged metadata and engine blocks",
       TBlockBuilder().From(block, {"Metadata", "EngineProperties"}).Bytes("Metadata", {1}).Bytes("EngineProperties", {2}).Block(),
       true},
      {"bytes that are no JPEG", TBlockBuilder().From(block, {"JPEGData"}).Bytes("JPEGData", {1, 2, 3, 4}).Block(), false},
      {"truncated JPEG",
       TBlockBuilder().From(block, {"JPEGData"}).Bytes("JPEGData", TBytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)).Block(),
       false},
      {"a header declaring 60000 x 60000",
       TBlockBuilder().From(block, {"JPEGData"}).Bytes("JPEGData", WithDeclaredSize(jpeg, 60000, 60000)).Block(), false},
      {"a header just above the cap",
       TBlockBuilder().From(block, {"JPEGData"}).Bytes("JPEGData", WithDeclaredSize(jpeg, MaxLPRPictureDimension + 1, 9)).Block(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLPRLicensePlateData loaded;
    EXPECT_EQ(loaded.Deserialize(c.block), c.result);
    testkit::WriteLPRSeed(TLPRSeedReader::PlateData, std::string("plate-") + c.name, c.block);
  }

  // Damaged nested blocks leave their parts at the defaults.
  TLPRLicensePlateData loaded;
  // cases[6] is the damaged-metadata-and-engine case, so reordering the list above breaks this
  // check.
  ASSERT_TRUE(loaded.Deserialize(cases[6].block));
  EXPECT_EQ(loaded.Metadata.LicensePlate, "");
  EXPECT_FALSE(loaded.EngineProperties.AnalyzePlateColors);
  // The picture still decodes at its full width while the nested parts stay default.
  EXPECT_EQ(loaded.Bitmap.Width(), 17);
}

TEST(LPRData, PlateListKeepsTheItemsBeforeADamagedOne) {
  TLPRLicensePlateDataList plates;
  plates.Add(std::make_unique<TLPRLicensePlateData>(SamplePlate("ONE")));
  TCommParams saved;
  saved.Deserialize(plates.Serialize());
  // The encoded first item of a one-plate list, reused as the intact first record below.
  const TBytes first = saved.ReadBytesParam("REC0");

  // Two-item list whose first record is intact and whose second is the given bytes.
  const auto withSecond = [&](TBytes Second) {
    return TBlockBuilder().Integer("CO", 2).Bytes("REC0", first).Bytes("REC1", std::move(Second)).Block();
  };
  // The intact item with only its ClassName replaced; the test expects it to load as a plate all
  // the same.
  TBytes otherClass = TBlockBuilder().From(first, {"ClassName"}).String("ClassName", "TSomethingElse").Block();
  struct Case {
    const char* name;
    TBytes block;
    bool result;
    int32_t count;
  };
  const std::vector<Case> cases = {
      {"second item's data damaged", withSecond(TBlockBuilder().String("ClassName", "TLPRLicensePlateData").Bytes("Data", {7}).Block()),
       false, 1},
      {"second item no block", withSecond(TBytes{3, 3}), false, 1},
      {"any class name makes a plate", withSecond(otherClass), true, 2},
      {"negative count", TBlockBuilder().Integer("CO", -1).Bytes("REC0", first).Block(), true, 0},
      {"no block at all", TBytes{5}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLPRLicensePlateDataList list;
    // The list starts with one placeholder item, so a count of 0 afterwards shows Deserialize
    // clears earlier contents.
    list.Add(std::make_unique<TLPRLicensePlateData>());
    // A damaged second record makes the load fail but keeps the first; a negative count or bytes
    // that are no block succeed with an empty list.
    EXPECT_EQ(list.Deserialize(c.block), c.result);
    ASSERT_EQ(list.Count(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(list.Object(0)->LicensePlate, "ONE");
    }
    testkit::WriteLPRSeed(TLPRSeedReader::PlateList, std::string("plate-list-") + c.name, c.block);
  }
}

}  // namespace
}  // namespace roamlens
