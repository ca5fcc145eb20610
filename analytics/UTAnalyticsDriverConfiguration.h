#pragma once
// The configuration an analytics driver may keep of its own: an object that stands for an opaque
// byte array, and optionally a table that says, for each analytics event the driver raises, which
// event actions run and after what rearm time the same alarm may fire again. A driver class names
// its configuration class through a class reference; a concrete class declares its reference with
// ROAMLENS_ANALYTICS_DRIVER_CONFIGURATION_CLASS(Class, Parent) and overrides Load and Save.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "UAnalyticsTypes.h"
#include "UBaseTypes.h"
#include "UEventActions.h"
#include "USimpleLists.h"

namespace roamlens {

// One row of the event/alarm action table.
struct TAnalyticsDriverConfigurationEventAlarmActionData {
  std::string EventName;
  TAnalyticsEventType EventType = TAnalyticsEventType::aeNone;
  std::string ZoneName;
  std::string RuleName;
  TEventActions EventActions;
  int32_t RearmTime = 0;
};

// The rows by value, in the order added; the list keeps no order of its own.
class TAnalyticsDriverConfigurationEventAlarmActionDataList
    : public TSimpleDataList<TAnalyticsDriverConfigurationEventAlarmActionData> {
public:
  using TSimpleDataList::TSimpleDataList;
};

class TAnalyticsDriverConfiguration;

// What a configuration class reference knows: the class's name, its parent and how to make an
// object of it. An abstract class has no creator.
struct TAnalyticsDriverConfigurationClassInfo {
  std::string_view Name;
  const TAnalyticsDriverConfigurationClassInfo* Parent;  // nullptr for TAnalyticsDriverConfiguration
  std::unique_ptr<TAnalyticsDriverConfiguration> (*CreateInstance)();

  // A new object of the class; nullptr for an abstract class.
  std::unique_ptr<TAnalyticsDriverConfiguration> Create() const;
  // A new object of the class loaded from Data. The object is complete before Load runs, so the
  // Load of the actual class reads the bytes. What Load raises passes to the caller.
  std::unique_ptr<TAnalyticsDriverConfiguration> Create(const TBytes& Data) const;
  // Whether this class is Other or descends from it.
  bool InheritsFrom(const TAnalyticsDriverConfigurationClassInfo* Other) const;
};
// The class reference of a configuration class (static data, never freed); nullptr names none.
using TAnalyticsDriverConfigurationClass = const TAnalyticsDriverConfigurationClassInfo*;

// The class reference of a concrete configuration class with a parameterless constructor; leaves
// the access at public.
#define ROAMLENS_ANALYTICS_DRIVER_CONFIGURATION_CLASS(Class, ParentClass)                                \
public:                                                                                                  \
  static constexpr std::string_view ClassName = #Class;                                                  \
  static ::roamlens::TAnalyticsDriverConfigurationClass ClassRef() {                                     \
    static const ::roamlens::TAnalyticsDriverConfigurationClassInfo info{                                \
        ClassName, ParentClass::ClassRef(),                                                              \
        []() -> std::unique_ptr<::roamlens::TAnalyticsDriverConfiguration> {                             \
          return std::make_unique<Class>();                                                              \
        }};                                                                                              \
    return &info;                                                                                        \
  }                                                                                                      \
  ::roamlens::TAnalyticsDriverConfigurationClass ClassType() const override { return ClassRef(); }

// Base of every analytics driver configuration.
class TAnalyticsDriverConfiguration {
public:
  static constexpr std::string_view ClassName = "TAnalyticsDriverConfiguration";
  static TAnalyticsDriverConfigurationClass ClassRef();

  TAnalyticsDriverConfiguration() = default;
  virtual ~TAnalyticsDriverConfiguration() = default;
  TAnalyticsDriverConfiguration(const TAnalyticsDriverConfiguration&) = delete;
  TAnalyticsDriverConfiguration& operator=(const TAnalyticsDriverConfiguration&) = delete;

  // The class reference of the object's actual class.
  virtual TAnalyticsDriverConfigurationClass ClassType() const { return ClassRef(); }

  // Take the configuration from the bytes that stand for it, and give them back.
  virtual void Load(const TBytes& Data) = 0;
  virtual TBytes Save() = 0;

  // A class with an event/alarm action table fills List with its rows and answers true; the
  // base has none and leaves List untouched. The caller owns List.
  virtual bool GetEventAlarmActionList(TAnalyticsDriverConfigurationEventAlarmActionDataList& List);
  // A class with a table takes the rows of List into the configuration; the base ignores them.
  virtual void SetEventAlarmActionList(const TAnalyticsDriverConfigurationEventAlarmActionDataList& List);
};

}  // namespace roamlens
