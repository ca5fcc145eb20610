// A language library's translation resource, inflated, through the resource reader and the merge.
// Any input gives a clean answer; what is accepted keeps every row within the language count.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "ULocalization.h"
#include "ULocalizationResources.h"

namespace roamlens {
// The reader's only ties to the language list, which this target leaves out.
std::unique_ptr<TLocalizationLibrary> OpenLocalizationLibrary() { return nullptr; }
int32_t GetDefaultLanguageIndex() { return 1; }
}  // namespace roamlens

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace roamlens;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TTranslationStore store;
  if (!ParseTranslationResource(text, store)) return 0;
  if (store.Languages.empty() || store.Languages.size() > KMaxTranslationLanguages) std::abort();
  TTranslationComponent component({"Base", "Derived"});
  for (const auto& [className, lists] : store.Classes) {
    component.Merge(lists);
    for (const auto& [kind, rows] : lists) {
      for (const auto& row : rows) {
        if (TranslationRowName(row).empty()) std::abort();
        if (!TranslationRowText(row, static_cast<int32_t>(store.Languages.size()) + 1).empty()) std::abort();
      }
    }
  }
  TTranslationDispatcher dispatcher;
  dispatcher.ActiveLanguage = 2;
  dispatcher.UseDefaultLanguage = true;
  for (const auto& [kind, rows] : component.Lists())
    for (const auto& row : rows) (void)dispatcher.Text(component, kind, TranslationRowName(row));
  return 0;
}
