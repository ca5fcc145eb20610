#include "ULocalization.h"
#include "UTConfig.h"
#include "UTemporaryFolder.h"
#include "UTraducao.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace roamlens {
namespace {

// A localization library with three languages; each step can be made to fail.
class TFakeLibrary : public TLocalizationLibrary {
public:
  std::string defaultID = "pt-BR";
  std::string systemID = "en-US";
  int32_t count = 3;
  bool listOk = true;
  std::vector<TLanguageListEntry> list = {
      {"pt-BR", "Português (Brasil)", 0, 1}, {"en-US", "English", 1, 2}, {"es-ES", "Español", 2, 3}};

  std::string GetDefaultLanguageID() override { return defaultID; }
  std::string GetDefaultSystemLanguageID() override { return systemID; }
  int32_t GetLanguageCount() override { return count; }
  bool GetLanguageList(std::vector<TLanguageListEntry>& List) override {
    List = list;
    return listOk;
  }
  TBytes GetLanguageCountryFlag(const std::string& ID) override { return TBytes(ID.begin(), ID.end()); }
};

class LocalizationTest : public ::testing::Test {
protected:
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder FTemporary{"localization"};
  const std::string& FFolder = FTemporary.Path();

  void SetUp() override {
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/machine.db");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, FFolder + "/user.db");
    LoadLanguages(nullptr);
  }
  void TearDown() override {
    LoadLanguages(nullptr);
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
    TRegistryStore::SetFileName(HKEY_CURRENT_USER, "");
  }
  void WriteActiveLanguage(const std::string& id) {
    TConfig config(TConfigType::ctRegistry);
    ASSERT_TRUE(config.Open("Software\\Telvaris\\Global", true));
    ASSERT_TRUE(config.OpenSection("Language", true));
    config.WriteString("ActiveLanguageID", id);
  }
};

TEST_F(LocalizationTest, WithoutTheLibraryTheBuiltInTextsServe) {
  EXPECT_EQ(OpenLocalizationLibrary(), nullptr);
  LoadLanguages();
  EXPECT_FALSE(LanguagesAvailable());
  EXPECT_EQ(GetDefaultLanguageID(), "");
  EXPECT_EQ(GetDefaultSystemLanguageID(), "");
  EXPECT_EQ(GetDefaultLanguageIndex(), 1);
  EXPECT_EQ(GetDefaultSystemLanguageIndex(), 1);
  LoadActiveLanguage(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetActiveLanguageIndex(), 1);
  EXPECT_EQ(GetActiveLanguageCharset(), 1);

  struct Case {
    const char* id;
    const char* text;
  };
  const Case cases[] = {
      {"IDS_119000", "Aguardando Entrada de Vídeo..."},
      {"IDS_42004", "IDS_42004"},  // no row: the id itself
      {"IDS_10016",
       "Atenção: A configuração de compressão de vídeo do Encoder no seu equipamento deve estar configurada em "
       "\"MPEG4 Compliant\""},
      {"IDS_42000", "Erro de conexão: %d (%s)"},
      {"ids_119000", "ids_119000"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTranslatedText(c.id), c.text) << c.id;
  EXPECT_EQ(Traducao().ActiveLanguage(), 1);
}

TEST_F(LocalizationTest, LanguageListFromTheLibrary) {
  TFakeLibrary library;
  LoadLanguages(&library);
  ASSERT_TRUE(LanguagesAvailable());
  ASSERT_EQ(GetLanguages().size(), 3u);
  EXPECT_EQ(GetLanguages()[2].FlagBitmap, TBytes({'e', 's', '-', 'E', 'S'}));
  EXPECT_EQ(IndexOfLanguage("EN-us"), 2);
  EXPECT_EQ(IndexOfLanguage("fr-FR"), -1);
  EXPECT_EQ(GetDefaultLanguageIndex(), 1);
  EXPECT_EQ(GetDefaultSystemLanguageIndex(), 2);
  EXPECT_EQ(GetLanguageData(3).Name, "Español");
  const TLanguageIDData missing = GetLanguageData(9);
  EXPECT_EQ(missing.ID, "pt-BR");
  EXPECT_EQ(missing.Name, "");
  EXPECT_EQ(missing.Charset, 1);
  EXPECT_EQ(missing.Index, 1);

  // The active language comes from the settings; an unknown one gives the default system language.
  LoadActiveLanguage(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetActiveLanguageIndex(), 2);
  WriteActiveLanguage("ES-es");
  LoadActiveLanguage(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetActiveLanguageIndex(), 3);
  EXPECT_EQ(GetActiveLanguageCharset(), 2);
  EXPECT_EQ(Traducao().ActiveLanguage(), 3);
  EXPECT_EQ(GetTranslatedText("IDS_41013"), "Veículo");
  WriteActiveLanguage("xx-XX");
  LoadActiveLanguage(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetActiveLanguageIndex(), 2);

  // A system language the library does not list falls back to the default language.
  library.systemID = "de-DE";
  LoadLanguages(&library);
  EXPECT_EQ(GetActiveLanguageIndex(), 0);
  EXPECT_EQ(GetDefaultSystemLanguageIndex(), 1);
}

TEST_F(LocalizationTest, AFailingLibraryStepLeavesNoLanguages) {
  struct Case {
    const char* what;
    void (*spoil)(TFakeLibrary&);
  };
  const Case cases[] = {
      {"no default id", [](TFakeLibrary& l) { l.defaultID.clear(); }},
      {"no system id", [](TFakeLibrary& l) { l.systemID.clear(); }},
      {"no languages", [](TFakeLibrary& l) { l.count = 0; }},
      {"absurd count", [](TFakeLibrary& l) { l.count = 1 << 30; }},
      {"list fails", [](TFakeLibrary& l) { l.listOk = false; }},
  };
  for (const auto& c : cases) {
    TFakeLibrary library;
    c.spoil(library);
    LoadLanguages(&library);
    EXPECT_FALSE(LanguagesAvailable()) << c.what;
    EXPECT_TRUE(GetLanguages().empty()) << c.what;
    EXPECT_EQ(GetDefaultLanguageIndex(), 1) << c.what;
  }
}

// Handlers that record their calls and can change the list while being notified.
struct TRecorder {
  static std::vector<std::string> calls;
  static TLanguageUpdateNotifier* notifier;
  static void A() { calls.push_back("A"); }
  static void B() {
    calls.push_back("B");
    notifier->Unsubscribe(&TRecorder::B);
  }
  static void C() { calls.push_back("C"); }
  static void Throws() {
    calls.push_back("Throws");
    throw std::runtime_error("discarded");
  }
  std::string name;
  void Method() { calls.push_back(name); }
  void Other() { calls.push_back(name + "'"); }
};
std::vector<std::string> TRecorder::calls;
TLanguageUpdateNotifier* TRecorder::notifier = nullptr;

TEST_F(LocalizationTest, NotifierOrderDuplicatesAndUnsubscribeDuringNotification) {
  TLanguageUpdateNotifier notifier;
  TRecorder::notifier = &notifier;
  TRecorder::calls.clear();
  TRecorder x{"x"}, y{"y"};

  // Nothing is active yet: subscribing with NotifyIfAlreadyActive calls nothing.
  notifier.Subscribe(TLanguageChangeNotifyProcObject(&x, &TRecorder::Method), true);
  notifier.Subscribe(&TRecorder::A, true);
  EXPECT_TRUE(TRecorder::calls.empty());
  notifier.Subscribe(&TRecorder::A, false);  // a second time: still one entry
  notifier.Subscribe(&TRecorder::B, false);
  notifier.Subscribe(&TRecorder::C, false);
  notifier.Subscribe(TLanguageChangeNotifyProcObject(&y, &TRecorder::Method), false);
  notifier.Subscribe(TLanguageChangeNotifyProcObject(&x, &TRecorder::Other), false);
  notifier.Subscribe(TLanguageChangeNotifyProcObject(&x, &TRecorder::Method), false);
  EXPECT_EQ(notifier.SubscriberCount(), 6u);

  // Statics first, then methods; B leaves during the walk and C is still called.
  notifier.Notify();
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"A", "B", "C", "x", "y", "x'"}));
  TRecorder::calls.clear();
  notifier.Notify();
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"A", "C", "x", "y", "x'"}));

  // An exception ends the notification of this change.
  notifier.Subscribe(&TRecorder::Throws, false);
  notifier.Unsubscribe(&TRecorder::C);
  TRecorder::calls.clear();
  notifier.Notify();
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"A", "Throws"}));

  // Once a language is active, NotifyIfAlreadyActive calls the newcomer at once.
  LoadLanguages(nullptr);
  SetActiveLanguage("");
  TRecorder::calls.clear();
  notifier.Subscribe(&TRecorder::C, true);
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"C"}));
}

// A language-change handler that needs a lock of its own, which another thread holds; it gives up
// after a while, so that a deadlock shows as a failure instead of a hang.
struct TLockingHandler {
  static constexpr std::chrono::seconds Limit{10};
  std::mutex lock;
  std::condition_variable released;
  bool held = false;
  std::promise<void> entered;
  bool gotLock = false;
  void Hold() {
    std::lock_guard<std::mutex> g(lock);
    held = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> g(lock);
      held = false;
    }
    released.notify_all();
  }
  void LanguageChanged() {
    entered.set_value();
    std::unique_lock<std::mutex> g(lock);
    gotLock = released.wait_for(g, Limit, [this] { return !held; });
  }
  void Other() {}
};

// Mended: the notifier held its lock while calling the handlers. A handler that needs a lock which a
// subscriber holds while subscribing (the translations' instance lock, taken around their first
// creation, which subscribes) then waited for that subscriber, which waited for the notifier.
TEST_F(LocalizationTest, AHandlerMayWaitForALockThatASubscriberHoldsWhileSubscribing) {
  TLockingHandler handler;
  TLanguageUpdateNotifier notifier;
  notifier.Subscribe(TLanguageChangeNotifyProcObject(&handler, &TLockingHandler::LanguageChanged), false);

  std::promise<void> holding;
  std::thread firstUse([&] {
    handler.Hold();
    holding.set_value();
    if (handler.entered.get_future().wait_for(TLockingHandler::Limit) == std::future_status::ready)
      notifier.Subscribe(TLanguageChangeNotifyProcObject(&handler, &TLockingHandler::Other), true);
    handler.Release();
  });
  // The language changes while the other thread holds its lock and is about to subscribe.
  holding.get_future().wait();
  notifier.Notify();
  firstUse.join();
  EXPECT_TRUE(handler.gotLock) << "the handler waited out its limit: notifier and subscriber deadlocked";
  EXPECT_EQ(notifier.SubscriberCount(), 2u);
}

TEST(Delegate, WalkSurvivesInsertionsAndRemovalsAroundIt) {
  TDelegate<int (*)()> list;
  static std::vector<int> seen;
  static TDelegate<int (*)()>* current = nullptr;
  current = &list;
  seen.clear();
  auto one = +[]() { return 1; };
  auto two = +[]() { return 2; };
  auto three = +[]() { return 3; };
  auto four = +[]() { return 4; };
  list.Add(one);
  list.Add(two);
  list.Add(three);
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 3u);
  list.ForEach([&](int (*f)()) {
    seen.push_back(f());
    if (f() == 2) {
      current->Remove(one);        // before the walk's position
      current->Insert(0, four);    // before it again: not visited in this walk
      current->Insert(99, four);   // already held: ignored
    }
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  seen.clear();
  list.ForEach([&](int (*f)()) { seen.push_back(f()); });
  EXPECT_EQ(seen, (std::vector<int>{4, 2, 3}));
}

}  // namespace
}  // namespace roamlens
