/*
 * Loads the language list from a native localization library in the program folder, keeps it
 * together with the default and active language in one process-wide state guarded by a recursive
 * mutex, and tells subscribers whenever the active language is set. OpenLocalizationLibrary loads
 * the library and binds it; LoadLanguages resets the state and fills it from the library; the
 * lookups, SetActiveLanguage and LoadActiveLanguage then read that state, and SetActiveLanguage
 * ends by calling Notify on the shared notifier. The notifier holds static and object handlers in
 * TDelegate lists and records each call in progress with its thread, so that Unsubscribe can wait
 * until other threads have finished calling that handler.
 */
#include "ULocalization.h"

#include <algorithm>

#include "ULibraryLoader.h"
#include "ULocalizationResources.h"
#include "UTConfig.h"
#include "UText.h"

namespace roamlens {

// The file name OpenLocalizationLibrary loads from the program's module folder.
const char* const KLocalizationLibraryName = "TVX32Localization.dll";
// The key, section and value from which LoadActiveLanguage reads the active language ID.
const char* const KGlobalSettingsKey = "Software\\Telvaris\\Global";
const char* const KLanguageSection = "Language";
const char* const KActiveLanguageIDValue = "ActiveLanguageID";

namespace {

// Limits on what the library hands over, so that a broken library cannot make us read or allocate
// without end.
constexpr size_t KMaxLibraryText = 1024;
// Upper bounds on the language count and on one flag's byte size that the library may report.
constexpr int32_t KMaxLanguages = 1024;
constexpr int32_t KMaxFlagSize = 1024 * 1024;
// Bind accepts only major 6 and minor 0; any release number passes.
constexpr int32_t KRequiredMajor = 6;
constexpr int32_t KRequiredMinor = 0;
// Used when no language entry applies: by GetLanguageData for an unknown index, and by
// GetActiveLanguageCharset.
constexpr uint8_t KDefaultCharset = 1;

// ---- The library's exports, as a native library of this platform offers them ------------------

// One entry of the list the library fills in.
struct TNativeLanguageEntry {
  // The library fills a caller-owned array of these; the text pointers are copied right away by
  // FromLibraryText.
  const char16_t* ID;
  const char16_t* Name;
  uint8_t Charset;
  int32_t Index;
};

using TGetLibraryVersion = bool (*)(int32_t* Major, int32_t* Minor, int32_t* Release);
using TGetLanguageCount = int32_t (*)();
using TGetLanguageList = bool (*)(TNativeLanguageEntry* List);
using TGetLanguageID = const char16_t* (*)();
using TGetLanguageCountryFlagSize = int32_t (*)(const char16_t* ID);
using TGetLanguageCountryFlagData = void (*)(const char16_t* ID, void* Buffer);
using TGetLocalizationResourceSize = int32_t (*)(int32_t ResourceNumber);
using TGetLocalizationResourceData = bool (*)(int32_t ResourceNumber, void* Buffer);

// Null gives an empty string; the scan stops at a terminator or after 1024 UTF-16 units, so longer
// text is cut at 1024.
std::string FromLibraryText(const char16_t* text) {
  if (text == nullptr) return std::string();
  size_t length = 0;
  while (length < KMaxLibraryText && text[length] != 0) ++length;
  return Utf16ToUtf8(std::u16string_view(text, length));
}

// The library loaded from the program folder, freed with this object.
class TNativeLocalizationLibrary : public TLocalizationLibrary {
public:
  explicit TNativeLocalizationLibrary(TModuleHandle handle) : FHandle(handle) {}
  // When Bind fails, OpenLocalizationLibrary drops this object, and the module is freed here.
  ~TNativeLocalizationLibrary() override { FreeLibraryAndNil(FHandle); }

  // False when an export is missing or the version is not the one this binding speaks.
  bool Bind() {
    // The version is checked before anything else is resolved, so a library of another version
    // binds nothing further.
    auto version = Resolve<TGetLibraryVersion>("GetLibraryVersion");
    int32_t major = 0, minor = 0, release = 0;
    if (version == nullptr || !version(&major, &minor, &release) || major != KRequiredMajor || minor != KRequiredMinor)
      return false;
    FGetLanguageCount = Resolve<TGetLanguageCount>("GetLanguageCount");
    FGetLanguageList = Resolve<TGetLanguageList>("GetLanguageList");
    FGetDefaultLanguageID = Resolve<TGetLanguageID>("GetDefaultLanguageID");
    FGetDefaultSystemLanguageID = Resolve<TGetLanguageID>("GetDefaultSystemLanguageID");
    FGetFlagSize = Resolve<TGetLanguageCountryFlagSize>("GetLanguageCountryFlagSize");
    FGetFlagData = Resolve<TGetLanguageCountryFlagData>("GetLanguageCountryFlagData");
    FGetResourceSize = Resolve<TGetLocalizationResourceSize>("GetLocalizationResourceSize");
    FGetResourceData = Resolve<TGetLocalizationResourceData>("GetLocalizationResourceData");
    // Every export is required; one missing one makes the whole library unusable.
    return FGetLanguageCount && FGetLanguageList && FGetDefaultLanguageID && FGetDefaultSystemLanguageID &&
           FGetFlagSize && FGetFlagData && FGetResourceSize && FGetResourceData;
  }

  std::string GetDefaultLanguageID() override { return FromLibraryText(FGetDefaultLanguageID()); }
  std::string GetDefaultSystemLanguageID() override { return FromLibraryText(FGetDefaultSystemLanguageID()); }
  int32_t GetLanguageCount() override { return FGetLanguageCount(); }

  // The count is asked for again here; on any failure List is left as it was.
  bool GetLanguageList(std::vector<TLanguageListEntry>& List) override {
    const int32_t count = FGetLanguageCount();
    if (count <= 0 || count > KMaxLanguages) return false;
    // Zero-filled, so an entry the library leaves unwritten yields empty ID and name strings and
    // index 0.
    std::vector<TNativeLanguageEntry> native(static_cast<size_t>(count), TNativeLanguageEntry{});
    if (!FGetLanguageList(native.data())) return false;
    List.clear();
    for (const auto& n : native) List.push_back({FromLibraryText(n.ID), FromLibraryText(n.Name), n.Charset, n.Index});
    return true;
  }

  TBytes GetLanguageCountryFlag(const std::string& ID) override {
    const std::u16string id = Utf8ToUtf16(ID);
    const int32_t size = FGetFlagSize(id.c_str());
    // Sizes outside 1 to 1 MiB give an empty flag; the data call returns nothing that could be
    // checked.
    if (size <= 0 || size > KMaxFlagSize) return TBytes();
    TBytes flag(static_cast<size_t>(size));
    FGetFlagData(id.c_str(), flag.data());
    return flag;
  }

  TBytes GetLocalizationResource(int32_t ResourceNumber) override {
    const int32_t size = FGetResourceSize(ResourceNumber);
    // Sizes outside 1 to KMaxLocalizationResourceSize, or a failed data call, give empty bytes.
    if (size <= 0 || static_cast<size_t>(size) > KMaxLocalizationResourceSize) return TBytes();
    TBytes data(static_cast<size_t>(size));
    if (!FGetResourceData(ResourceNumber, data.data())) return TBytes();
    return data;
  }

private:
  template <typename T>
  T Resolve(const char* name) {
    // Null when the export is absent, which Bind tests for.
    return reinterpret_cast<T>(GetLibraryProcAddress(FHandle, name));
  }

  TModuleHandle FHandle;
  TGetLanguageCount FGetLanguageCount = nullptr;
  TGetLanguageList FGetLanguageList = nullptr;
  TGetLanguageID FGetDefaultLanguageID = nullptr;
  TGetLanguageID FGetDefaultSystemLanguageID = nullptr;
  TGetLanguageCountryFlagSize FGetFlagSize = nullptr;
  TGetLanguageCountryFlagData FGetFlagData = nullptr;
  TGetLocalizationResourceSize FGetResourceSize = nullptr;
  TGetLocalizationResourceData FGetResourceData = nullptr;
};

// ---- Language state ---------------------------------------------------------------------------

// The languages and the active one, shared by every thread that asks.
struct TLanguageState {
  std::recursive_mutex lock;
  std::vector<TLanguageIDData> languages;
  bool available = false;
  std::string defaultLanguageID;
  std::string defaultSystemLanguageID;
  int32_t activeIndex = 0;
};

TLanguageState& State() {
  // Created on first use and shared by all threads.
  static TLanguageState state;
  return state;
}

// Matches the ID case-insensitively and returns the library's Index for that entry, not its
// position; -1 when no entry matches.
int32_t IndexOfLanguageLocked(const TLanguageState& s, std::string_view ID) {
  for (const auto& language : s.languages)
    if (AnsiSameText(language.ID, ID)) return language.Index;
  return -1;
}

int32_t DefaultLanguageIndexLocked(const TLanguageState& s) {
  const int32_t index = IndexOfLanguageLocked(s, s.defaultLanguageID);
  // Both -1 (no match) and 0 count as missing, so either one gives 1.
  return index > 0 ? index : 1;
}

int32_t DefaultSystemLanguageIndexLocked(const TLanguageState& s) {
  const int32_t index = IndexOfLanguageLocked(s, s.defaultSystemLanguageID);
  // A system default that is missing or below 1 falls back to the default index, and from there
  // possibly to 1.
  return index < 1 ? DefaultLanguageIndexLocked(s) : index;
}

}  // namespace

std::unique_ptr<TLocalizationLibrary> OpenLocalizationLibrary() {
  TModuleHandle handle = LoadLibraryFromModuleDir(KLocalizationLibraryName, true);
  if (handle == nullptr) return nullptr;
  auto library = std::make_unique<TNativeLocalizationLibrary>(handle);
  if (!library->Bind()) return nullptr;
  return library;
}

void LoadLanguages() {
  std::unique_ptr<TLocalizationLibrary> library = OpenLocalizationLibrary();
  // The library is freed on return; the state keeps only copied strings and bytes.
  LoadLanguages(library.get());
}

void LoadLanguages(TLocalizationLibrary* Library) {
  TLanguageState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // Reset first, so any early return leaves an empty, unavailable state with active index 0.
  s.languages.clear();
  s.available = false;
  s.defaultLanguageID.clear();
  s.defaultSystemLanguageID.clear();
  s.activeIndex = 0;
  if (Library == nullptr) return;
  s.defaultLanguageID = Library->GetDefaultLanguageID();
  s.defaultSystemLanguageID = Library->GetDefaultSystemLanguageID();
  // Both default IDs are required; without them no languages are loaded.
  if (s.defaultLanguageID.empty() || s.defaultSystemLanguageID.empty()) return;
  const int32_t count = Library->GetLanguageCount();
  // Checked here as well as in GetLanguageList, since any TLocalizationLibrary may be passed in.
  if (count <= 0 || count > KMaxLanguages) return;
  std::vector<TLanguageListEntry> list;
  if (!Library->GetLanguageList(list)) return;
  for (const auto& entry : list) {
    TLanguageIDData data;
    data.ID = entry.ID;
    data.Name = entry.Name;
    data.Charset = entry.Charset;
    data.Index = entry.Index;
    // May be empty when the library reports no usable flag.
    data.FlagBitmap = Library->GetLanguageCountryFlag(entry.ID);
    s.languages.push_back(std::move(data));
  }
  // Available only when at least one entry was loaded.
  s.available = !s.languages.empty();
}

bool LanguagesAvailable() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return State().available;
}

std::vector<TLanguageIDData> GetLanguages() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  // A copy, so the caller can use it outside the lock.
  return State().languages;
}

std::string GetDefaultLanguageID() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return State().defaultLanguageID;
}

std::string GetDefaultSystemLanguageID() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return State().defaultSystemLanguageID;
}

int32_t IndexOfLanguage(std::string_view ID) {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return IndexOfLanguageLocked(State(), ID);
}

TLanguageIDData GetLanguageData(int32_t Index) {
  TLanguageState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  TLanguageIDData data;
  // Returned when no entry carries Index: the default ID, charset 1, the default index and an
  // empty name.
  data.ID = s.defaultLanguageID;
  data.Charset = KDefaultCharset;
  data.Index = DefaultLanguageIndexLocked(s);
  for (const auto& language : s.languages)
    if (language.Index == Index) return language;
  return data;
}

int32_t GetDefaultLanguageIndex() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return DefaultLanguageIndexLocked(State());
}

int32_t GetDefaultSystemLanguageIndex() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return DefaultSystemLanguageIndexLocked(State());
}

void SetActiveLanguage(std::string_view ID) {
  {
    TLanguageState& s = State();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    const int32_t index = IndexOfLanguageLocked(s, ID);
    // An unknown ID gives -1, so the default system index is used instead, which can itself fall
    // back to the default index or to 1.
    s.activeIndex = index > 0 ? index : DefaultSystemLanguageIndexLocked(s);
  }
  // Notify runs after the state lock is let go and fires even when the index did not change.
  LanguageUpdateNotifier().Notify();
}

void LoadActiveLanguage(TRegistryRoot RootKey) {
  // The default system ID stays when the key, section or value cannot be read.
  std::string id = GetDefaultSystemLanguageID();
  TConfig config(TConfigType::ctRegistry);
  config.SetRootKey(RootKey);
  if (config.Open(KGlobalSettingsKey, true) && config.OpenSection(KLanguageSection, true))
    id = config.ReadString(KActiveLanguageIDValue, id);
  SetActiveLanguage(id);
}

int32_t GetActiveLanguageIndex() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return State().activeIndex;
}

uint8_t GetActiveLanguageCharset() {
  TLanguageState& s = State();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // activeIndex is used as a 1-based position in the list, so 3 reads languages[2]; 0 or an index
  // past the end gives the default charset.
  if (s.activeIndex <= 0 || static_cast<size_t>(s.activeIndex) > s.languages.size()) return KDefaultCharset;
  return s.languages[static_cast<size_t>(s.activeIndex) - 1].Charset;
}

// ---- TLanguageUpdateNotifier ------------------------------------------------------------------

template <typename THandler>
void TLanguageUpdateNotifier::Call(const THandler& Handler, std::vector<TRunning<THandler>>& Running,
                                   std::unique_lock<std::mutex>& Lock) {
  // The entry is recorded while the lock is held, so a Remove waiting on another thread sees this
  // call as running.
  const std::thread::id self = std::this_thread::get_id();
  Running.push_back({Handler, self});
  const auto ended = [&] {
    for (size_t i = Running.size(); i-- > 0;) {
      if (Running[i].Thread == self && Running[i].Handler == Handler) {
        Running.erase(Running.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    FCallEnded.notify_all();
  };
  // The lock is let go while the handler runs, so the handler may subscribe, unsubscribe or
  // notify.
  Lock.unlock();
  try {
    Handler();
  } catch (...) {
    // Also on an exception, the entry is removed and waiters are woken before the exception is
    // thrown on.
    Lock.lock();
    ended();
    throw;
  }
  Lock.lock();
  ended();
}

template <typename THandler>
void TLanguageUpdateNotifier::Remove(TDelegate<THandler>& Procs, std::vector<TRunning<THandler>>& Running,
                                     const THandler& Handler) {
  std::unique_lock<std::mutex> g(FLock);
  Procs.Remove(Handler);
  // A handler that unsubscribes itself does not wait for its own call.
  const std::thread::id self = std::this_thread::get_id();
  // The removal happens first under the lock, so no walk can pick the handler up again; the wait
  // ends when no other thread is still inside it.
  FCallEnded.wait(g, [&] {
    return std::none_of(Running.begin(), Running.end(),
                        [&](const TRunning<THandler>& r) { return r.Thread != self && r.Handler == Handler; });
  });
}

void TLanguageUpdateNotifier::Subscribe(TLanguageChangeNotifyProcStatic Proc, bool NotifyIfAlreadyActive) {
  std::unique_lock<std::mutex> g(FLock);
  FStaticProcs.Add(Proc);
  if (!NotifyIfAlreadyActive || Proc == nullptr) return;
  // FLock is let go while the state lock is taken, so the two are never held together here.
  g.unlock();
  const bool active = GetActiveLanguageIndex() > 0;
  g.lock();
  // Not when it was unsubscribed meanwhile: its object may be gone.
  if (active && FStaticProcs.Contains(Proc)) Call(Proc, FRunningStatic, g);
}

void TLanguageUpdateNotifier::Subscribe(const TLanguageChangeNotifyProcObject& Proc, bool NotifyIfAlreadyActive) {
  std::unique_lock<std::mutex> g(FLock);
  FObjectProcs.Add(Proc);
  if (!NotifyIfAlreadyActive || !Proc) return;
  g.unlock();
  const bool active = GetActiveLanguageIndex() > 0;
  g.lock();
  // Not when it was unsubscribed meanwhile: its object may be gone.
  if (active && FObjectProcs.Contains(Proc)) Call(Proc, FRunningObjects, g);
}

void TLanguageUpdateNotifier::Unsubscribe(TLanguageChangeNotifyProcStatic Proc) {
  Remove(FStaticProcs, FRunningStatic, Proc);
}

void TLanguageUpdateNotifier::Unsubscribe(const TLanguageChangeNotifyProcObject& Proc) {
  Remove(FObjectProcs, FRunningObjects, Proc);
}

void TLanguageUpdateNotifier::Notify() {
  // The walk follows the live lists (a handler may subscribe or unsubscribe others), and lets go of
  // the lock while each handler runs.
  std::unique_lock<std::mutex> g(FLock);
  try {
    // Static handlers are all called before object handlers.
    FStaticProcs.ForEach([&](TLanguageChangeNotifyProcStatic proc) { Call(proc, FRunningStatic, g); });
    FObjectProcs.ForEach([&](const TLanguageChangeNotifyProcObject& proc) { Call(proc, FRunningObjects, g); });
  } catch (...) {
    // One failing subscriber ends this change's notification; the language is changed regardless.
  }
}

size_t TLanguageUpdateNotifier::SubscriberCount() const {
  std::lock_guard<std::mutex> g(FLock);
  return FStaticProcs.Count() + FObjectProcs.Count();
}

TLanguageUpdateNotifier& LanguageUpdateNotifier() {
  // The single notifier that SetActiveLanguage uses.
  static TLanguageUpdateNotifier notifier;
  return notifier;
}

}  // namespace roamlens
