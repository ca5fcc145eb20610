/*
 * Exercises localization through a real fixture language library and through in-memory resources.
 * The fixture copies the library into its own program folder under the name the service loads,
 * points the module path there and loads the languages. The tests check that a language switch
 * changes the texts, that readers on other threads see one language or the other, and that spoiled
 * resources are refused. An environment variable set to a mode before the resources are built
 * picks how the resource is spoiled. TTextLibrary serves a compressed text resource, which drives
 * the translation dispatcher and the line-by-line layout parser.
 */
#include "ULibraryLoader.h"
#include "ULocalization.h"
#include "ULocalizationResources.h"
#include "UFuncoes.h"
#include "UTraducao.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "URegistryTestSupport.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

// Environment variable naming how the fixture library's resource is spoiled; while it is unset,
// the resource loads.
constexpr const char* ModeVariable = "ROAMLENS_TEST_LANGUAGE_RESOURCE";

// The fixture language library in a program folder of the test's own, under the name the service loads.
class LanguageLibraryTest : public testing_support::RegistryTest {
protected:
  // The order matters: the library must be in place and the module path set before LoadLanguages
  // looks beside "service" for it; the mode variable is cleared first so a good resource loads.
  void SetUp() override {
    RegistryTest::SetUp();
    const fs::path program = fs::path(FFolder) / "program";
    fs::create_directories(program);
    fs::copy_file(fs::path(ROAMLENS_BIN_DIR) / "libRoamlensTestLanguages.so", program / "libTVX32Localization.so");
    SetModuleFilePath((program / "service").string());
    unsetenv(ModeVariable);
    LoadLanguages();
  }
  void TearDown() override {
    unsetenv(ModeVariable);
    // Unloads the languages before the module path is cleared and the base fixture removes its
    // folder.
    LoadLanguages(nullptr);
    SetModuleFilePath("");
    RegistryTest::TearDown();
  }
};

TEST_F(LanguageLibraryTest, ALanguageChangeSwitchesTheTexts) {
  ASSERT_TRUE(LanguagesAvailable());
  ASSERT_EQ(GetLanguages().size(), 2u);
  TD_Traducao traducao;
  ASSERT_TRUE(traducao.ResourcesLoaded());

  struct Case {
    const char* id;
    const char* portuguese;
    const char* english;
  };
  // The cases cover a full row, a row that has no English text, and an id the library does not
  // carry.
  const Case cases[] = {
      {"IDS_16000", "Gravacao", "Recording"},
      {"IDS_119000", "Aguardando Entrada de Vídeo...", "Waiting for video input..."},
      // Without an English text the default language's serves.
      {"IDS_41013", "Veículo", "Veículo"},
      // Rows the library does not carry give the id.
      {"IDS_42004", "IDS_42004", "IDS_42004"},
  };
  SetActiveLanguage("en-US");
  // Language indices count from 1: pt-BR is 1 and en-US is 2.
  EXPECT_EQ(traducao.ActiveLanguage(), 2);
  for (const auto& c : cases) EXPECT_EQ(traducao.GetTextOrDefault(c.id), c.english) << c.id;
  SetActiveLanguage("pt-BR");
  EXPECT_EQ(traducao.ActiveLanguage(), 1);
  for (const auto& c : cases) EXPECT_EQ(traducao.GetTextOrDefault(c.id), c.portuguese) << c.id;
}

TEST_F(LanguageLibraryTest, LookupsOnOtherThreadsSeeOneLanguageOrTheOther) {
  TD_Traducao traducao;
  std::atomic<bool> stop{false};
  std::atomic<int> strange{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string text = traducao.GetTextOrDefault("IDS_16002");
        // Any other result, such as an empty or torn string, counts as strange.
        if (text != "Viewing" && text != "Visualizacao") ++strange;
      }
    });
  }
  // Even i selects en-US, so 100 switches go each way and the last one, at i = 199, leaves pt-BR
  // active.
  for (int i = 0; i < 200; ++i) SetActiveLanguage(i % 2 == 0 ? "en-US" : "pt-BR");
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(strange, 0);
}

TEST_F(LanguageLibraryTest, DamagedOrOversizedResourcesAreRefusedAndTheBuiltInTextsServe) {
  // Every mode must leave the resources unloaded, so the built-in Portuguese text serves even with
  // en-US active.
  for (const char* mode : {"not-zlib", "damaged-layout", "too-many-texts", "oversized", "inflates-too-far", "fails"}) {
    setenv(ModeVariable, mode, 1);
    TLocalizationResources resources(TLocalizationModuleType::lmLibrary);
    EXPECT_FALSE(resources.Loaded()) << mode;
    TD_Traducao traducao;
    EXPECT_FALSE(traducao.ResourcesLoaded()) << mode;
    SetActiveLanguage("en-US");
    EXPECT_EQ(traducao.GetTextOrDefault("IDS_16000"), "Gravacao") << mode;
  }
  unsetenv(ModeVariable);
  EXPECT_TRUE(TLocalizationResources(TLocalizationModuleType::lmLibrary).Loaded());
  // Only the module types of the product family have a resource.
  EXPECT_EQ(LocalizationResourceNumber(TLocalizationModuleType::lmLibrary), 1);
  // Type 12 maps to resource 13 and type 13 to 0, which leaves nothing to load.
  EXPECT_EQ(LocalizationResourceNumber(static_cast<TLocalizationModuleType>(12)), 13);
  EXPECT_EQ(LocalizationResourceNumber(static_cast<TLocalizationModuleType>(13)), 0);
  EXPECT_FALSE(TLocalizationResources(static_cast<TLocalizationModuleType>(13)).Loaded());
}

// A library that hands out a resource given as text.
class TTextLibrary : public TLocalizationLibrary {
public:
  explicit TTextLibrary(std::string text) : FText(std::move(text)) {}
  std::string GetDefaultLanguageID() override { return "pt-BR"; }
  std::string GetDefaultSystemLanguageID() override { return "pt-BR"; }
  int32_t GetLanguageCount() override { return 2; }
  // Returns no language list; only the resource text is of use to these tests.
  bool GetLanguageList(std::vector<TLanguageListEntry>&) override { return false; }
  TBytes GetLanguageCountryFlag(const std::string&) override { return TBytes(); }
  // Compresses the stored text on each call, whatever resource number is asked for.
  TBytes GetLocalizationResource(int32_t) override { return CompressBytes(TBytes(FText.begin(), FText.end())); }

private:
  std::string FText;
};

TEST(LocalizationResources, ADerivedClassOverridesItsAncestorsAndLateComponentsAreServed) {
  // Each row holds a name and then one text per language, each part closed by \x01; TCameraForm
  // gives its own Title and a hint list of its own.
  TTextLibrary library(
      "RoamlensTranslations 1\nL\tPortuguese (Brazil)\nL\tEnglish\n"
      "C\tTBaseForm\nK\tstCaptions_Unicode\nR\tTitle\x01Titulo\x01Title\x01\nR\tOK\x01OK\x01Okay\x01\n"
      "C\tTCameraForm\nK\tstCaptions_Unicode\nR\tTitle\x01" "Camera\x01" "Camera!\x01\n"
      "K\tstHints_Unicode\nR\tZoom\x01Zoom\x01Magnify\x01\n");
  TLocalizationResources resources(TLocalizationModuleType::lmLibrary, &library);
  ASSERT_TRUE(resources.Loaded());

  // The component names both classes and already holds its own "Own" row and an older "OK" row.
  TTranslationComponent form({"TBaseForm", "TCameraForm"});
  form.Lists()["stCaptions_Unicode"] = {"Own\x01Proprio\x01Own\x01", "OK\x01old\x01old\x01"};
  TTranslationDispatcher dispatcher;
  // Linking fires this event, which merges the stored translations into the component's lists.
  dispatcher.OnLinkToDispatcher = [&](TTranslationComponent& c) { resources.LoadToLang(c); };
  dispatcher.Link(form);
  resources.LoadToDispatcher(dispatcher);
  EXPECT_EQ(dispatcher.LanguageNames, (std::vector<std::string>{"Portuguese (Brazil)", "English"}));
  EXPECT_TRUE(dispatcher.UseDefaultLanguage);
  // With language 2 active, Title comes from TCameraForm rather than TBaseForm, and the resource's
  // OK replaces the component's "old". Own keeps its text, and Pan, which has no row, gives an
  // empty text.
  dispatcher.ActiveLanguage = 2;
  EXPECT_EQ(dispatcher.Text(form, "stCaptions_Unicode", "Title"), "Camera!");
  EXPECT_EQ(dispatcher.Text(form, "stCaptions_Unicode", "OK"), "Okay");
  EXPECT_EQ(dispatcher.Text(form, "stCaptions_Unicode", "Own"), "Own");
  EXPECT_EQ(dispatcher.Text(form, "stHints_Unicode", "Zoom"), "Magnify");
  EXPECT_EQ(dispatcher.Text(form, "stHints_Unicode", "Pan"), "");
  // Own, OK and Title: the merge replaced OK rather than adding a second row.
  EXPECT_EQ(form.Lists()["stCaptions_Unicode"].size(), 3u);

  // A component linked later gets the stored translations through the dispatcher's event.
  TTranslationComponent later({"TBaseForm"});
  dispatcher.Link(later);
  EXPECT_EQ(dispatcher.Text(later, "stCaptions_Unicode", "OK"), "Okay");
  // One without an owner gets nothing.
  TTranslationComponent orphan;
  dispatcher.Link(orphan);
  EXPECT_TRUE(orphan.Lists().empty());
}

TEST(LocalizationResources, TheLayoutIsCheckedLineByLine) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // A valid header with one language; each case appends to it or replaces it.
  const std::string head = "RoamlensTranslations 1\nL\tOne\n";
  const Case cases[] = {
      {head + "C\tX\nK\tk\nR\tid\x01text\x01\n", true},
      {head + "C\tX\nK\tk\nR\tid\x01\x01\n\n", true},
      {"RoamlensTranslations 2\nL\tOne\n", false},
      {"RoamlensTranslations 1\n", false},  // no language
      {head + "R\tid\x01text\x01\n", false},  // a row outside a list
      {head + "K\tk\n", false},  // a list outside a class
      {head + "C\tX\nK\tk\nR\tid\x01text\n", false},  // an open part
      {head + "C\tX\nK\tk\nR\tid\n", false},
      {head + "C\tX\nK\tk\nR\t\x01text\x01\n", false},  // no name
      {head + "C\tX\nK\tk\nR\tid\x01one\x01two\x01\n", false},  // more texts than languages
      {head + "C\tX\nL\tTwo\n", false},  // a language after the translations began
      {head + "X\tsomething\n", false},
      {head + "C\n", false},
      {head + "C\t\n", false},
  };
  for (const auto& c : cases) {
    TTranslationStore store;
    EXPECT_EQ(ParseTranslationResource(c.text, store), c.accepted) << c.text;
  }
  // Texts count from 1: text 2 is "two", while 3 (past the end) and 0 both give an empty text.
  EXPECT_EQ(TranslationRowText("id\x01one\x01two\x01", 2), "two");
  EXPECT_EQ(TranslationRowText("id\x01one\x01two\x01", 3), "");
  EXPECT_EQ(TranslationRowText("id\x01one\x01two\x01", 0), "");
  // The name is what comes before the first separator.
  EXPECT_EQ(TranslationRowName("id\x01one\x01"), "id");
}

}  // namespace
}  // namespace roamlens
