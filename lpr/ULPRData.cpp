/*
 * Converts licence-plate recognition records to and from TCommParams blocks, and packs point
 * arrays and rectangles into raw little-endian bytes. Each record builds a fresh parameter block
 * and stores its fields under short fixed names. Parts are nested as byte parameters: metadata
 * holds two coordinate blocks and a character list, and plate data holds the metadata and
 * engine-property blocks. Each Deserialize resets its record to defaults first, so a name that is
 * absent keeps its default. Plate data also carries its picture as JPEG, passing it through a
 * private 24-bit work bitmap that both JPEGData and LoadParams use.
 */
#include "ULPRData.h"

#include <exception>

#include "UVideoEncoding.h"

namespace roamlens {

namespace {

// The corner names match SCoordinateMembers below index for index, so reordering one table without
// the other would swap corner values on the wire.
const char* const SCoordinateNames[8] = {"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"};

const char* const SCharCoordinates = "CRD";
const char* const SCharBackgroundColor = "BCK";
const char* const SCharColor = "CLR";
const char* const SCharCode = "COD";
const char* const SCharConfidence = "CNF";

// A character list is "CO" followed by items "CHR1", "CHR2", and so on, numbered from 1.
const char* const SCharsCount = "CO";
const char* const SCharsItem = "CHR";

// "CRD" and "CHR" also appear among the character names, but they live in separate nested blocks,
// so they do not clash.
const char* const SMetaLicensePlate = "LicensePlate";
const char* const SMetaCoordinates = "CRD";
const char* const SMetaBackgroundColor = "BCK";
const char* const SMetaColor = "CLR";
const char* const SMetaPlateType = "TYP";
const char* const SMetaChars = "CHR";
const char* const SMetaCountry = "COU";
const char* const SMetaSpeed = "SPD";
const char* const SMetaBridgeData = "LBD";
const char* const SMetaVehicleCoordinates = "VCD";
const char* const SMetaVehicleYear = "VYR";
const char* const SMetaVehicleType = "VTY";
const char* const SMetaMake = "MAN";
const char* const SMetaMakeConfidence = "MANC";
const char* const SMetaModel = "VMD";
const char* const SMetaModelConfidence = "VMDC";
const char* const SMetaVehicleColor = "VCO";
const char* const SMetaVehicleColorConfidence = "VCOC";

const char* const SDataDateTime = "DateTime";
const char* const SDataJPEG = "JPEGData";
const char* const SDataLicensePlate = "LicensePlate";
const char* const SDataMetadata = "Metadata";
const char* const SDataEngineProperties = "EngineProperties";

const char* const SPointsCount = "CO";
const char* const SPointsItem = "PT";

// This pointer-to-member table lets Serialize and Deserialize walk the eight corners in one loop,
// paired by index with SCoordinateNames.
constexpr int32_t TLPRCoordinates::* SCoordinateMembers[8] = {
    &TLPRCoordinates::X1, &TLPRCoordinates::Y1, &TLPRCoordinates::X2, &TLPRCoordinates::Y2,
    &TLPRCoordinates::X3, &TLPRCoordinates::Y3, &TLPRCoordinates::X4, &TLPRCoordinates::Y4};

// The default coordinates' block: what an absent corner parameter stands for.
const TBytes& DefaultCoordinatesBlock() {
  // The block is built once, on first use; it is the byte form of eight zero corners. Passing it
  // as the fallback for an absent "CRD" gives Deserialize a real block, not empty bytes.
  static const TBytes block = TLPRCoordinates().Serialize();
  return block;
}

// The count comes first, then one nested block per character. For example, three characters give
// CO=3 and CHR1..CHR3, while an empty list gives CO=0 only.
TBytes SerializePlateChars(const std::vector<TLPRPlateChar>& Tips) {
  TCommParams params;
  params.CreateIntegerParam(SCharsCount, static_cast<int32_t>(Tips.size()));
  for (size_t i = 0; i < Tips.size(); ++i)
    params.CreateBytesParam(SCharsItem + std::to_string(i + 1), Tips[i].Serialize());
  return params.Serialize();
}

// A count outside 0..MaxLPRPlateChars sizes nothing; an absent character reads as the default one.
bool DeserializePlateChars(std::vector<TLPRPlateChar>& Tips, const TBytes& Data) {
  TCommParams params;
  params.Deserialize(Data);
  // An absent count reads as 0, which leaves an empty list and returns true.
  const int32_t count = params.ReadIntegerParam(SCharsCount, true, 0);
  // The range check runs before assign, so a count from the wire never sizes the vector beyond
  // MaxLPRPlateChars.
  if (count < 0 || count > MaxLPRPlateChars) return false;
  // Earlier contents are replaced. If a later character fails, Tips holds the characters decoded
  // so far and defaults after them.
  Tips.assign(static_cast<size_t>(count), TLPRPlateChar());
  for (int32_t i = 0; i < count; ++i) {
    // Items are read in order and the first failure stops the loop. An absent item reads as the
    // default character.
    if (!Tips[static_cast<size_t>(i)].Deserialize(params.ReadBytesParam(SCharsItem + std::to_string(i + 1), true)))
      return false;
  }
  return true;
}

// The value is cast to unsigned first so the shifts are well defined for negatives. For example,
// -2 is written as FE FF FF FF.
void PutInt32(TBytes& Out, int32_t Value) {
  const auto u = static_cast<uint32_t>(Value);
  Out.push_back(static_cast<uint8_t>(u));
  Out.push_back(static_cast<uint8_t>(u >> 8));
  Out.push_back(static_cast<uint8_t>(u >> 16));
  Out.push_back(static_cast<uint8_t>(u >> 24));
}

// This reverses PutInt32. The caller must supply at least four readable bytes.
int32_t GetInt32(const uint8_t* In) {
  return static_cast<int32_t>(static_cast<uint32_t>(In[0]) | (static_cast<uint32_t>(In[1]) << 8) |
                              (static_cast<uint32_t>(In[2]) << 16) | (static_cast<uint32_t>(In[3]) << 24));
}

}  // namespace

// ---- TLPRCoordinates ------------------------------------------------------------------------

TBytes TLPRCoordinates::Serialize() const {
  // Any exception while building the block yields empty bytes instead of propagating.
  try {
    TCommParams params;
    for (size_t i = 0; i < 8; ++i) params.CreateIntegerParam(SCoordinateNames[i], this->*SCoordinateMembers[i]);
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TLPRCoordinates::Deserialize(const TBytes& Data) {
  // Resetting first means a block that does not parse leaves all corners at 0.
  SetDefaults();
  TCommParams params;
  if (!params.Deserialize(Data)) return false;
  // A corner missing from a block that did parse reads as 0.
  for (size_t i = 0; i < 8; ++i) this->*SCoordinateMembers[i] = params.ReadIntegerParam(SCoordinateNames[i], true, 0);
  return true;
}

// ---- TLPRPlateChar --------------------------------------------------------------------------

TBytes TLPRPlateChar::Serialize() const {
  try {
    TCommParams params;
    params.CreateBytesParam(SCharCoordinates, Coordinates.Serialize());
    params.CreateIntegerParam(SCharBackgroundColor, BackgroundColor);
    params.CreateIntegerParam(SCharColor, Color);
    params.CreateIntegerParam(SCharCode, Code);
    params.CreateIntegerParam(SCharConfidence, Confidence);
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TLPRPlateChar::Deserialize(const TBytes& Data) {
  SetDefaults();
  TCommParams params;
  // The parse result is not checked here. The return value rests only on the "CRD" read at the
  // end.
  params.Deserialize(Data);
  BackgroundColor = params.ReadIntegerParam(SCharBackgroundColor, true, 0);
  Color = params.ReadIntegerParam(SCharColor, true, 0);
  Code = params.ReadIntegerParam(SCharCode, true, 0);
  Confidence = params.ReadIntegerParam(SCharConfidence, true, 0);
  // The scalars above are assigned before this call, so they hold their read values whatever the
  // coordinates return.
  return Coordinates.Deserialize(params.ReadBytesParam(SCharCoordinates, true, DefaultCoordinatesBlock()));
}

// ---- TLPREngineProperties -------------------------------------------------------------------

TBytes TLPREngineProperties::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPREngineProperties::Deserialize(const TBytes& Data) { return TRecordSerialization::Deserialize(*this, Data); }

// ---- TLPRLicensePlateMetadata ---------------------------------------------------------------

TBytes TLPRLicensePlateMetadata::Serialize() const {
  try {
    TCommParams params;
    params.CreateStringParam(SMetaLicensePlate, LicensePlate);
    params.CreateBytesParam(SMetaCoordinates, Coordinates.Serialize());
    params.CreateIntegerParam(SMetaBackgroundColor, BackgroundColor);
    params.CreateIntegerParam(SMetaColor, Color);
    params.CreateIntegerParam(SMetaPlateType, PlateType);
    // The characters go in as one nested list block, with "CO" and numbered "CHR" items.
    params.CreateBytesParam(SMetaChars, SerializePlateChars(Tips));
    params.CreateStringParam(SMetaCountry, Country);
    params.CreateIntegerParam(SMetaSpeed, Speed);
    params.CreateStringParam(SMetaBridgeData, LPRBridgeDataJSON);
    params.CreateBytesParam(SMetaVehicleCoordinates, VehicleCoordinates.Serialize());
    params.CreateStringParam(SMetaVehicleYear, VehicleYear);
    params.CreateStringParam(SMetaVehicleType, VehicleType);
    // Each value-with-confidence pair becomes two parameters: the value, then its confidence as a
    // single under the same name plus "C".
    params.CreateStringParam(SMetaMake, Make.Value);
    params.CreateSingleParam(SMetaMakeConfidence, Make.Confidence);
    params.CreateStringParam(SMetaModel, Model.Value);
    params.CreateSingleParam(SMetaModelConfidence, Model.Confidence);
    params.CreateIntegerParam(SMetaVehicleColor, VehicleColor.Value);
    params.CreateSingleParam(SMetaVehicleColorConfidence, VehicleColor.Confidence);
    return params.Serialize();
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TLPRLicensePlateMetadata::Deserialize(const TBytes& Data) {
  // Each read below passes the member's just-reset value as its fallback. For example, an absent
  // "BCK" leaves BackgroundColor at -1.
  SetDefaults();
  TCommParams params;
  params.Deserialize(Data);
  // This read has no fallback, so an absent plate text does not keep the "-" default.
  LicensePlate = params.ReadStringParam(SMetaLicensePlate, true);
  BackgroundColor = params.ReadIntegerParam(SMetaBackgroundColor, true, BackgroundColor);
  Color = params.ReadIntegerParam(SMetaColor, true, Color);
  PlateType = params.ReadIntegerParam(SMetaPlateType, true, PlateType);
  Country = params.ReadStringParam(SMetaCountry, true, Country);
  Speed = params.ReadIntegerParam(SMetaSpeed, true, Speed);
  VehicleYear = params.ReadStringParam(SMetaVehicleYear, true, VehicleYear);
  VehicleType = params.ReadStringParam(SMetaVehicleType, true, VehicleType);
  Make.Value = params.ReadStringParam(SMetaMake, true, Make.Value);
  Make.Confidence = params.ReadSingleParam(SMetaMakeConfidence, true, Make.Confidence);
  Model.Value = params.ReadStringParam(SMetaModel, true, Model.Value);
  Model.Confidence = params.ReadSingleParam(SMetaModelConfidence, true, Model.Confidence);
  VehicleColor.Value = params.ReadIntegerParam(SMetaVehicleColor, true, VehicleColor.Value);
  VehicleColor.Confidence = params.ReadSingleParam(SMetaVehicleColorConfidence, true, VehicleColor.Confidence);
  LPRBridgeDataJSON = params.ReadStringParam(SMetaBridgeData, true, LPRBridgeDataJSON);
  // The nested blocks are read after all scalars, and the first failure returns false. Any nested
  // part after the failing one stays at its defaults.
  if (!Coordinates.Deserialize(params.ReadBytesParam(SMetaCoordinates, true, DefaultCoordinatesBlock()))) return false;
  if (!VehicleCoordinates.Deserialize(params.ReadBytesParam(SMetaVehicleCoordinates, true, DefaultCoordinatesBlock())))
    return false;
  return DeserializePlateChars(Tips, params.ReadBytesParam(SMetaChars, true));
}

// ---- TLPRLicensePlateData -------------------------------------------------------------------

TLPRLicensePlateData::TLPRLicensePlateData() : Bitmap(CreateBitmap24()), FWorkBitmap(CreateBitmap24()) {
  // Compression settings are fixed at construction. Assign does not copy them.
  FJPEG.CompressionQuality = JPEGQuality;
  FJPEG.BestSpeed = false;
}

// Delegating to the default constructor creates both bitmaps and the JPEG settings before Assign
// copies into them.
TLPRLicensePlateData::TLPRLicensePlateData(const TLPRLicensePlateData& Data) : TLPRLicensePlateData() { Assign(Data); }

void TLPRLicensePlateData::Assign(const TLPRLicensePlateData& Source) {
  // The self-assignment guard keeps the bitmap from being resized and then drawn from itself.
  if (&Source == this) return;
  DateTime = Source.DateTime;
  LicensePlate = Source.LicensePlate;
  Metadata = Source.Metadata;
  EngineProperties = Source.EngineProperties;
  // The target takes the source's size and bit depth, then its pixels. FJPEG and FWorkBitmap are
  // not copied.
  Bitmap.SetSize(Source.Bitmap.Width(), Source.Bitmap.Height(), Source.Bitmap.BitsPerPixel());
  Source.Bitmap.Draw(Bitmap, 0, 0);
}

// This const method reuses the mutable work bitmap and resizes it only when the width or absolute
// height differs, so repeated calls keep one buffer.
TBytes TLPRLicensePlateData::JPEGData() const {
  try {
    if (FWorkBitmap.Width() != Bitmap.Width() || FWorkBitmap.AbsHeight() != Bitmap.AbsHeight())
      FWorkBitmap.SetSize(Bitmap.Width(), Bitmap.AbsHeight(), 24);
    Bitmap.Draw(FWorkBitmap, 0, 0);
    TBytes output;
    // A failed compression returns empty bytes rather than a partial output.
    if (!FJPEG.Compress(FWorkBitmap, output)) return TBytes();
    return output;
  } catch (const std::exception&) {
    return TBytes();
  }
}

bool TLPRLicensePlateData::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateDateTimeParam(SDataDateTime, DateTime);
    // An empty picture is still written, as an empty bytes parameter.
    Params.CreateBytesParam(SDataJPEG, JPEGData());
    Params.CreateStringParam(SDataLicensePlate, LicensePlate);
    Params.CreateBytesParam(SDataMetadata, Metadata.Serialize());
    Params.CreateBytesParam(SDataEngineProperties, EngineProperties.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLPRLicensePlateData::LoadParams(TCommParams& Params) {
  try {
    // All five parameters are read before the picture is decoded, so these members are already
    // updated if decoding fails.
    DateTime = Params.ReadDateTimeParam(SDataDateTime);
    const TBytes jpeg = Params.ReadBytesParam(SDataJPEG);
    LicensePlate = Params.ReadStringParam(SDataLicensePlate);
    // The results of both Deserialize calls are ignored, so a damaged block leaves that part at
    // its defaults.
    Metadata.Deserialize(Params.ReadBytesParam(SDataMetadata));
    EngineProperties.Deserialize(Params.ReadBytesParam(SDataEngineProperties));
    // The picture is decoded into the work bitmap under the dimension cap. Only after a successful
    // decode does Bitmap take it as 24-bit.
    if (!FJPEG.Decompress(jpeg, FWorkBitmap, MaxLPRPictureDimension)) return false;
    Bitmap.SetSize(FWorkBitmap.Width(), FWorkBitmap.AbsHeight(), 24);
    FWorkBitmap.Draw(Bitmap, 0, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- TLPRLicensePlateDataList ---------------------------------------------------------------

std::unique_ptr<TLPRLicensePlateData> TLPRLicensePlateDataList::CreateItem(std::string_view) const {
  // The class name is ignored, so every item is a TLPRLicensePlateData.
  return std::make_unique<TLPRLicensePlateData>();
}

// ---- Geometry -------------------------------------------------------------------------------

TBytes PointArrayToBytes(const TPointArray& Points) {
  // Each point takes eight bytes. For example, (1,-1) becomes 01 00 00 00 FF FF FF FF.
  TBytes result;
  result.reserve(Points.size() * 8);
  for (const TPoint& p : Points) {
    PutInt32(result, p.X);
    PutInt32(result, p.Y);
  }
  return result;
}

bool BytesToPointArray(const TBytes& Data, TPointArray& Points) {
  // Empty data passes the length check and gives an empty array.
  if (Data.size() % 8 != 0) return false;
  TPointArray points(Data.size() / 8);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].X = GetInt32(Data.data() + i * 8);
    points[i].Y = GetInt32(Data.data() + i * 8 + 4);
  }
  // Points is replaced only after the whole buffer has been decoded.
  Points = std::move(points);
  return true;
}

bool DeserializePointArrayParams(const TBytes& Data, TPointArray& Points) {
  try {
    TCommParams params;
    params.Deserialize(Data);
    // A missing "CO", or one that is not an integer, leaves Points untouched and still returns
    // true.
    if (params.ParamType(SPointsCount) != ptInteger) return true;
    const int32_t count = params.ReadIntegerParam(SPointsCount);
    if (count < 0 || count > MaxLPRPointCount) return false;
    // resize keeps the existing entries up to count. Any new entries start as default points.
    Points.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      TPoint point;
      // Each "PTn" is decoded as a TPoint record, and an absent item is read as optional.
      if (!TRecordSerialization::DeserializeRecord(point, params.ReadBytesParam(SPointsItem + std::to_string(i + 1), true)))
        return false;
      Points[static_cast<size_t>(i)] = point;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The four edges are written in a fixed order of four bytes each, 16 bytes in all.
TBytes RectToBytes(const TRect& Rect) {
  TBytes result;
  result.reserve(16);
  PutInt32(result, Rect.Left);
  PutInt32(result, Rect.Top);
  PutInt32(result, Rect.Right);
  PutInt32(result, Rect.Bottom);
  return result;
}

bool BytesToRect(const TBytes& Data, TRect& Rect) {
  // Any length other than 16 is refused before Rect is touched.
  if (Data.size() != 16) return false;
  Rect.Left = GetInt32(Data.data());
  Rect.Top = GetInt32(Data.data() + 4);
  Rect.Right = GetInt32(Data.data() + 8);
  Rect.Bottom = GetInt32(Data.data() + 12);
  return true;
}

}  // namespace roamlens
