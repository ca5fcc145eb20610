#pragma once
// The record of one recognised licence plate as the LPR client exchanges it (moment, picture, plate
// text, recognition details and engine properties), the list of such records, and the byte forms of
// point arrays and rectangles that the analytics objects share.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UFastDIB.h"
#include "UJPEGImage.h"
#include "URect.h"
#include "URecordSerialization.h"
#include "USerializableLists.h"

namespace roamlens {

// Counts and sizes from the wire are checked against these before anything is sized by them.
inline constexpr int32_t MaxLPRPlateChars = 1024;
inline constexpr int32_t MaxLPRPointCount = 65536;
// A plate picture wider or higher than this is refused from its header.
inline constexpr int32_t MaxLPRPictureDimension = 8192;

// Four corner points of a quadrilateral in picture pixels.
struct TLPRCoordinates {
  int32_t X1 = 0;
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
  int32_t X3 = 0;
  int32_t Y3 = 0;
  int32_t X4 = 0;
  int32_t Y4 = 0;
  friend bool operator==(const TLPRCoordinates&, const TLPRCoordinates&) = default;

  void SetDefaults() { *this = TLPRCoordinates(); }
  // Integer "X1" ... "Y4"; empty bytes when building fails.
  TBytes Serialize() const;
  // All 0 first; false only when the bytes are no block (absent values stay 0).
  bool Deserialize(const TBytes& Data);
};

// One recognised character.
struct TLPRPlateChar {
  TLPRCoordinates Coordinates;
  int32_t BackgroundColor = 0;
  int32_t Color = 0;
  int32_t Code = 0;
  int32_t Confidence = 0;
  friend bool operator==(const TLPRPlateChar&, const TLPRPlateChar&) = default;

  void SetDefaults() { *this = TLPRPlateChar(); }
  TBytes Serialize() const;
  // The result is that of the character's "CRD" (an absent one reads as the default coordinates).
  bool Deserialize(const TBytes& Data);
};

template <class T>
struct TLPRValueWithConfidence {
  T Value{};
  float Confidence = 0;
  friend bool operator==(const TLPRValueWithConfidence&, const TLPRValueWithConfidence&) = default;

  static TLPRValueWithConfidence Create(T AValue, float AConfidence) { return {std::move(AValue), AConfidence}; }
};

struct TLPREngineProperties {
  bool AnalyzePlateColors = false;
  ROAMLENS_FIELDS(AnalyzePlateColors)
  friend bool operator==(const TLPREngineProperties&, const TLPREngineProperties&) = default;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& Data);
};

// Recognition details of one plate.
struct TLPRLicensePlateMetadata {
  std::string LicensePlate = "-";
  TLPRCoordinates Coordinates;
  int32_t BackgroundColor = -1;  // -1: none given
  int32_t Color = -1;            // -1: none given
  int32_t PlateType = 0;
  std::vector<TLPRPlateChar> Tips;
  std::string Country;
  int32_t Speed = 0;
  TLPRCoordinates VehicleCoordinates;
  std::string VehicleType;
  TLPRValueWithConfidence<std::string> Make;
  TLPRValueWithConfidence<int32_t> VehicleColor{-1, 0};
  TLPRValueWithConfidence<std::string> Model;
  std::string VehicleYear;
  std::string LPRBridgeDataJSON;
  friend bool operator==(const TLPRLicensePlateMetadata&, const TLPRLicensePlateMetadata&) = default;

  void SetDefaults() { *this = TLPRLicensePlateMetadata(); }
  // Empty bytes when building fails.
  TBytes Serialize() const;
  // Defaults first; absent scalars keep them, an absent plate text reads empty. False when a corner
  // block or a character does not decode, or the character count is out of range; the scalars are
  // read whatever follows.
  bool Deserialize(const TBytes& Data);
};

// One recognition: its moment, its picture, the plate text and the details.
class TLPRLicensePlateData : public TSerializableObject {
public:
  static constexpr int32_t JPEGQuality = 70;

  TLPRLicensePlateData();
  // A copy of Data (as Assign).
  TLPRLicensePlateData(const TLPRLicensePlateData& Data);
  TLPRLicensePlateData& operator=(const TLPRLicensePlateData& Source) {
    Assign(Source);
    return *this;
  }
  ~TLPRLicensePlateData() override = default;

  virtual std::string_view ClassName() const { return "TLPRLicensePlateData"; }

  // DateTime, JPEGData, LicensePlate, Metadata, EngineProperties, in that order.
  bool SaveParams(TCommParams& Params) const override;
  // All five parameters are required; a damaged metadata or engine block leaves that part at its
  // defaults. False for a picture that is no JPEG, is damaged or exceeds MaxLPRPictureDimension;
  // the members read before the failure keep their new values.
  bool LoadParams(TCommParams& Params) override;
  virtual void Assign(const TLPRLicensePlateData& Source);

  // The picture as JPEG (quality 70); empty bytes on any failure, an empty picture included.
  TBytes JPEGData() const;

  TDateTime DateTime;
  TFastDIB Bitmap;
  std::string LicensePlate;
  TLPRLicensePlateMetadata Metadata;
  TLPREngineProperties EngineProperties;

private:
  TJPEGImage FJPEG;
  mutable TFastDIB FWorkBitmap;
};

// Owns its records, in insertion order; every item it reads is a TLPRLicensePlateData, whatever
// class name the block gives.
class TLPRLicensePlateDataList : public TSerializableSimpleObjectOwnerList<TLPRLicensePlateData> {
public:
  using TSerializableSimpleObjectOwnerList::TSerializableSimpleObjectOwnerList;
  std::unique_ptr<TLPRLicensePlateData> CreateItem(std::string_view ClassName) const override;
};

using TPointArray = std::vector<TPoint>;

// Points back to back, each X then Y as signed 32-bit little-endian integers; no count.
TBytes PointArrayToBytes(const TPointArray& Points);
// False (Points unchanged) unless the length is a multiple of 8.
bool BytesToPointArray(const TBytes& Data, TPointArray& Points);
// The older point list: Integer "CO" and Bytes "PT1", "PT2", ... each a block of Integer "X" and "Y".
// Without a readable "CO": true, Points unchanged. A count below 0 or above MaxLPRPointCount: false,
// Points unchanged. Otherwise Points takes "CO" entries and the points are read until one fails
// (false; the entries after it keep their earlier contents, new ones 0).
bool DeserializePointArrayParams(const TBytes& Data, TPointArray& Points);
// Left, top, right, bottom as signed 32-bit little-endian integers (16 bytes).
TBytes RectToBytes(const TRect& Rect);
// False (Rect unchanged) unless exactly 16 bytes.
bool BytesToRect(const TBytes& Data, TRect& Rect);

}  // namespace roamlens
