#pragma once
// The configuration of one analytics engine as it travels through the client stack to a processing
// server: a picture width and height, and in each engine's class that engine's configuration
// record. The receiving side makes the object from the engine type on the wire
// (CreateEngineConfigurationData) and reads it from the bytes that follow.

#include <cstdint>
#include <memory>

#include "UAnalyticsTypes.h"
#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UExceptions.h"
#include "URecordSerialization.h"

namespace roamlens {

extern const char* const SEngineConfigurationData;    // "Data"
extern const char* const SEngineConfigurationWidth;   // "WID"
extern const char* const SEngineConfigurationHeight;  // "HEI"
extern const char* const SInvalidConfigurationDataClass;  // "Invalid configuration data class"

// Assign from a configuration of another engine class.
ROAMLENS_DECLARE_EXCEPTION(EInvalidConfigurationDataClass, Exception);

// The base carries only the picture size; the stack stores and sends it and reads nothing from it.
class TAnalyticsEngineConfigurationData : public TSerializableObject {
public:
  TAnalyticsEngineConfigurationData() = default;
  // Copies go through Assign and Clone, which check the engine class.
  TAnalyticsEngineConfigurationData(const TAnalyticsEngineConfigurationData&) = delete;
  TAnalyticsEngineConfigurationData& operator=(const TAnalyticsEngineConfigurationData&) = delete;

  // "WID" and "HEI"; false only when writing raises.
  bool SaveParams(TCommParams& Params) const override;
  // "WID" and "HEI", both required.
  bool LoadParams(TCommParams& Params) override;

  // Copies Width and Height. An engine class first checks that Source is of its own class and
  // raises EInvalidConfigurationDataClass, changing nothing, when it is not.
  virtual void Assign(const TAnalyticsEngineConfigurationData& Source);
  // A new object of this object's class, assigned from it.
  virtual std::unique_ptr<TAnalyticsEngineConfigurationData> Clone() const;
  // atNone for the base.
  virtual TAnalyticsEngineType EngineType() const { return TAnalyticsEngineType::atNone; }

  int32_t Width = 0;
  int32_t Height = 0;
};

// The class of one engine: its configuration record, held by value and copied whole, travelling as
// Bytes "Data" (the record's own block) before "WID" and "HEI".
template <class Self, class Record, TAnalyticsEngineType Type>
class TAnalyticsEngineConfigurationDataOf : public TAnalyticsEngineConfigurationData {
public:
  TAnalyticsEngineConfigurationDataOf() = default;
  // A new object of this class, assigned from Data (which must be of this class).
  explicit TAnalyticsEngineConfigurationDataOf(const TAnalyticsEngineConfigurationData& Data) { Assign(Data); }

  bool SaveParams(TCommParams& Params) const override {
    return Guarded([&] {
      Params.CreateBytesParam(SEngineConfigurationData, Configuration.Serialize());
      return TAnalyticsEngineConfigurationData::SaveParams(Params);
    });
  }
  // A record that does not read ends the reading before the size.
  bool LoadParams(TCommParams& Params) override {
    return Guarded([&] {
      if (!Configuration.Deserialize(Params.ReadBytesParam(SEngineConfigurationData, true))) return false;
      return TAnalyticsEngineConfigurationData::LoadParams(Params);
    });
  }
  void Assign(const TAnalyticsEngineConfigurationData& Source) override {
    const auto* source = dynamic_cast<const Self*>(&Source);
    if (source == nullptr) throw EInvalidConfigurationDataClass(SInvalidConfigurationDataClass);
    Configuration = source->Configuration;
    TAnalyticsEngineConfigurationData::Assign(Source);
  }
  std::unique_ptr<TAnalyticsEngineConfigurationData> Clone() const override {
    auto copy = std::make_unique<Self>();
    copy->Assign(*this);
    return copy;
  }
  TAnalyticsEngineType EngineType() const override { return Type; }

  Record Configuration;
};

// A new configuration of the engine class of that type (1 to 3), every field zero or empty (the
// record's defaults are not applied); nullptr for atNone and any other value. The caller owns it.
std::unique_ptr<TAnalyticsEngineConfigurationData> CreateEngineConfigurationData(TAnalyticsEngineType EngineType);
// The same for an ordinal received from outside: nullptr for anything but 1 to 3.
std::unique_ptr<TAnalyticsEngineConfigurationData> CreateEngineConfigurationData(int32_t EngineType);

}  // namespace roamlens
