#pragma once
// The translation data: the built-in table of the product's texts in its base language, answering
// text lookups by "IDS_" identifier for the active language.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "ULocalizationResources.h"

namespace roamlens {

// One row of the built-in table.
struct TTranslationRow {
  const char* ID;
  const char* Text;
};

// The built-in rows, in table order.
const TTranslationRow* TranslationRows(size_t& Count);

extern const char* const KTranslationModuleClass;
extern const char* const KBaseLanguageName;

// The translation data module: the built-in table as its translation component (LgTraducao), the
// dispatcher (LgDispatcher) that follows the active language, and the translations of the language
// library when one is present. Lookups may come from any thread while the language changes.
class TD_Traducao {
public:
  // Reads the common library's translations from the language library of the program folder,
  // subscribes to language changes and takes the active language at once.
  TD_Traducao();
  // As above with resources read elsewhere (null: none).
  explicit TD_Traducao(std::unique_ptr<TLocalizationResources> Resources);
  ~TD_Traducao();
  TD_Traducao(const TD_Traducao&) = delete;
  TD_Traducao& operator=(const TD_Traducao&) = delete;

  // The text of row TextID in the active language, falling back to the default and then the base
  // language; TextID itself when the table has no text for it.
  std::string GetTextOrDefault(std::string_view TextID) const;
  int32_t ActiveLanguage() const;
  bool ResourcesLoaded() const;
  // Links a further translation component to the dispatcher; it gets the stored translations at once.
  void LinkComponent(TTranslationComponent& Component);

private:
  void LanguageChanged();
  void LgDispatcherLinkToDispatcher(TTranslationComponent& Component);

  mutable std::shared_mutex FLock;
  TTranslationComponent FLgTraducao;
  TTranslationDispatcher FLgDispatcher;
  std::unique_ptr<TLocalizationResources> FResources;
};

// The process-wide translation data, created on first use or by the start-up procedure.
TD_Traducao& Traducao();
// The one text lookup of the system.
std::string GetTranslatedText(std::string_view TextID);
// Registers the start-up procedure that creates the translation data.
void RegisterLocalizationStartup();

}  // namespace roamlens
