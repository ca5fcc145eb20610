#pragma once
// The translation data: the built-in table of the product's texts in its base language, answering
// text lookups by "IDS_" identifier for the active language.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace roamlens {

// One row of the built-in table.
struct TTranslationRow {
  const char* ID;
  const char* Text;
};

// The built-in rows, in table order.
const TTranslationRow* TranslationRows(size_t& Count);

// The translation data module: follows the active language and answers lookups. No translations
// beyond the base language are present, so every language answers with the base-language text.
class TD_Traducao {
public:
  // Subscribes to language changes and takes the active language at once.
  TD_Traducao();
  ~TD_Traducao();
  TD_Traducao(const TD_Traducao&) = delete;
  TD_Traducao& operator=(const TD_Traducao&) = delete;

  // The text of row TextID in the active language, falling back to the base language; TextID itself
  // when the table has no text for it.
  std::string GetTextOrDefault(std::string_view TextID) const;
  int32_t ActiveLanguage() const { return FActiveLanguage.load(std::memory_order_acquire); }

private:
  void LanguageChanged();

  std::atomic<int32_t> FActiveLanguage{1};
};

// The process-wide translation data, created on first use or by the start-up procedure.
TD_Traducao& Traducao();
// The one text lookup of the system.
std::string GetTranslatedText(std::string_view TextID);
// Registers the start-up procedure that creates the translation data.
void RegisterLocalizationStartup();

}  // namespace roamlens
