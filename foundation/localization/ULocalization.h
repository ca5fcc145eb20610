#pragma once
// The product's languages: the list the outside localization library offers, the active language
// chosen in the product-wide settings, and the notification of a language change.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "UBaseTypes.h"
#include "UDelegates.h"
#include "URegistry.h"

namespace roamlens {

extern const char* const KLocalizationLibraryName;
extern const char* const KGlobalSettingsKey;
extern const char* const KLanguageSection;
extern const char* const KActiveLanguageIDValue;

// One language of the localization library.
struct TLanguageIDData {
  std::string ID;
  std::string Name;
  uint8_t Charset = 1;
  // The language's number in the translations, from 1.
  int32_t Index = 0;
  TBytes FlagBitmap;
};

// One entry of the library's language list, before its flag is fetched.
struct TLanguageListEntry {
  std::string ID;
  std::string Name;
  uint8_t Charset = 1;
  int32_t Index = 0;
};

// What the language list needs from the outside localization library, for one session.
class TLocalizationLibrary {
public:
  virtual ~TLocalizationLibrary() = default;
  virtual std::string GetDefaultLanguageID() = 0;
  virtual std::string GetDefaultSystemLanguageID() = 0;
  virtual int32_t GetLanguageCount() = 0;
  // False when the library fails to deliver the list.
  virtual bool GetLanguageList(std::vector<TLanguageListEntry>& List) = 0;
  virtual TBytes GetLanguageCountryFlag(const std::string& ID) = 0;
  // The compressed translation resource of that number; empty when the library has none, fails to
  // deliver it or announces more than a resource may hold.
  virtual TBytes GetLocalizationResource(int32_t /*ResourceNumber*/) { return TBytes(); }
};

// Loads the localization library from the program folder: nullptr when it is missing, of another
// version (6.0 is required) or lacks an export. The library is freed with the returned object.
std::unique_ptr<TLocalizationLibrary> OpenLocalizationLibrary();

// Reads the language list from the library (none: no languages, empty default ids); no language is
// active afterwards. Run once at process start, before LoadActiveLanguage.
void LoadLanguages();
void LoadLanguages(TLocalizationLibrary* Library);

bool LanguagesAvailable();
std::vector<TLanguageIDData> GetLanguages();
std::string GetDefaultLanguageID();
std::string GetDefaultSystemLanguageID();
// The Index of the first language whose id equals ID (locale-aware, ignoring case), -1 when none.
int32_t IndexOfLanguage(std::string_view ID);
// The language whose Index is Index, else the defaults (default id, charset 1, default index).
TLanguageIDData GetLanguageData(int32_t Index);
// The default language's index, 1 when the library names none it knows.
int32_t GetDefaultLanguageIndex();
// The default system language's index, else the default language index.
int32_t GetDefaultSystemLanguageIndex();

// Activates ID (the default system language when ID is unknown) and notifies every subscriber.
void SetActiveLanguage(std::string_view ID);
// Reads "ActiveLanguageID" of "Software\Telvaris\Global\Language" below RootKey (created when
// missing; the default system language id when unset) and activates it.
void LoadActiveLanguage(TRegistryRoot RootKey);
// 0 until a language is activated.
int32_t GetActiveLanguageIndex();
// The character set of the active language; 1 when none is active or it is not in the list.
uint8_t GetActiveLanguageCharset();

using TLanguageChangeNotifyProcStatic = void (*)();

// A method of an object as a language-change handler; two are equal when object and method are.
class TLanguageChangeNotifyProcObject {
public:
  TLanguageChangeNotifyProcObject() = default;
  template <typename T>
  TLanguageChangeNotifyProcObject(T* object, void (T::*method)())
      : FObject(object), FCall([object, method] { (object->*method)(); }) {
    static_assert(sizeof(method) <= sizeof(FMethodKey));
    std::memcpy(FMethodKey.data(), &method, sizeof(method));
  }
  void operator()() const { FCall(); }
  explicit operator bool() const { return static_cast<bool>(FCall); }
  bool operator==(const TLanguageChangeNotifyProcObject& other) const {
    return FObject == other.FObject && FMethodKey == other.FMethodKey;
  }

private:
  const void* FObject = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> FMethodKey{};
  std::function<void()> FCall;
};

// The subscribers to language changes: procedures first, then object methods, each in the order
// they subscribed. No handler runs under the notifier's lock, so a handler may take locks of its own
// that a subscriber holds while it subscribes.
class TLanguageUpdateNotifier {
public:
  // NotifyIfAlreadyActive calls the handler at once when a language is active already.
  void Subscribe(TLanguageChangeNotifyProcStatic Proc, bool NotifyIfAlreadyActive);
  void Subscribe(const TLanguageChangeNotifyProcObject& Proc, bool NotifyIfAlreadyActive);
  // Returns once no other thread is running the handler, so that its object may be freed then.
  void Unsubscribe(TLanguageChangeNotifyProcStatic Proc);
  void Unsubscribe(const TLanguageChangeNotifyProcObject& Proc);
  // An exception from a handler is discarded and ends this notification.
  void Notify();
  size_t SubscriberCount() const;

private:
  template <typename THandler>
  struct TRunning {
    THandler Handler;
    std::thread::id Thread;
  };

  // Runs Handler with the lock released, known as running meanwhile.
  template <typename THandler>
  void Call(const THandler& Handler, std::vector<TRunning<THandler>>& Running, std::unique_lock<std::mutex>& Lock);
  template <typename THandler>
  void Remove(TDelegate<THandler>& Procs, std::vector<TRunning<THandler>>& Running, const THandler& Handler);

  mutable std::mutex FLock;
  std::condition_variable FCallEnded;
  TDelegate<TLanguageChangeNotifyProcStatic> FStaticProcs;
  TDelegate<TLanguageChangeNotifyProcObject> FObjectProcs;
  std::vector<TRunning<TLanguageChangeNotifyProcStatic>> FRunningStatic;
  std::vector<TRunning<TLanguageChangeNotifyProcObject>> FRunningObjects;
};

TLanguageUpdateNotifier& LanguageUpdateNotifier();

}  // namespace roamlens
