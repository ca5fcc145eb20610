/*
 * Decodes the inflated translation resource line by line into a store of language names and
 * per-class lists of rows, copies or merges those rows into translation components, and answers
 * text lookups through the dispatcher. TLocalizationResources fetches the packed resource for its
 * module from the library, inflates it under a size cap and parses it; FLoaded is set only by a
 * fully valid parse. LoadToDispatcher reaches only components already linked, so a component
 * linked later needs LoadToLang on its own. Rows stay raw delimited strings, and
 * TranslationRowName and TranslationRowText slice them on demand.
 */
#include "ULocalizationResources.h"

#include <unordered_map>

#include "UFuncoes.h"
#include "ULocalization.h"

namespace roamlens {

const char* const KTranslationResourceHeader = "RoamlensTranslations 1";
const char* const KStringsListKind = "stStrings_Unicode";

namespace {

constexpr char KLanguageTag = 'L';
constexpr char KClassTag = 'C';
constexpr char KKindTag = 'K';
constexpr char KRowTag = 'R';
constexpr char KTagSeparator = '\t';

// Splits Text at LF; a final line without LF counts as well.
std::vector<std::string_view> Lines(std::string_view Text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // A trailing LF adds no empty last line, because start then equals Text.size(); "a\n\nb" gives
  // "a", "", "b".
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    lines.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The number of parts of a row (name included) when every part is closed by the delimiter, else 0.
size_t RowParts(std::string_view Row) {
  // The count is the number of delimiters, and a row not ending in one is refused:
  // "N\x01A\x01B\x01" gives 3 parts (the name plus two texts), while "N\x01A" gives 0.
  if (Row.empty() || Row.back() != KLanguageDelimiter) return 0;
  size_t parts = 0;
  for (char c : Row)
    if (c == KLanguageDelimiter) ++parts;
  return parts;
}

}  // namespace

int32_t LocalizationResourceNumber(TLocalizationModuleType Module) {
  const int32_t ordinal = static_cast<int32_t>(Module);
  // lmLibrary (ordinal 0) maps to resource 1; an ordinal outside 0..12 gives 0, which Load treats
  // as having no resource.
  return ordinal >= 0 && ordinal < KLocalizationModuleTypeCount ? ordinal + 1 : 0;
}

bool ParseTranslationResource(std::string_view Text, TTranslationStore& Store) {
  const std::vector<std::string_view> lines = Lines(Text);
  // The header must equal the whole first line; empty text or any other first line refuses the
  // resource.
  if (lines.empty() || lines.front() != KTranslationResourceHeader) return false;
  // Parsing goes into a local store, so Store keeps its old contents when a later line fails.
  TTranslationStore store;
  // These point at the current class and kind; std::map nodes keep them valid while other classes
  // or kinds are inserted.
  TTranslationLists* lists = nullptr;
  std::vector<std::string>* rows = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    // Every non-blank line needs a one-character tag followed by TAB; the value is the rest of the
    // line.
    if (line.size() < 2 || line[1] != KTagSeparator) return false;
    const std::string_view value = line.substr(2);
    switch (line[0]) {
      case KLanguageTag:
        // Languages come before the translations that refer to them by position.
        if (lists != nullptr || value.empty() || store.Languages.size() >= KMaxTranslationLanguages) return false;
        store.Languages.emplace_back(value);
        break;
      case KClassTag:
        if (value.empty()) return false;
        // A repeated class name resumes its existing lists, and rows is reset so that a row before
        // the next K line is refused.
        lists = &store.Classes[std::string(value)];
        rows = nullptr;
        break;
      case KKindTag:
        if (lists == nullptr || value.empty()) return false;
        // A kind repeated within a class resumes its existing rows instead of starting new ones.
        rows = &(*lists)[std::string(value)];
        break;
      case KRowTag: {
        const size_t parts = RowParts(value);
        // A row needs a non-empty name, at least one text and no more texts than the languages
        // declared: with 2 languages, "N\x01A\x01B\x01" (3 parts) passes, and a third text fails.
        if (rows == nullptr || parts < 2 || parts - 1 > store.Languages.size() || TranslationRowName(value).empty())
          return false;
        rows->emplace_back(value);
        break;
      }
      default:
        return false;
    }
  }
  // A resource without any language line is refused even when otherwise well formed.
  if (store.Languages.empty()) return false;
  Store = std::move(store);
  return true;
}

std::string_view TranslationRowName(std::string_view Row) {
  const size_t end = Row.find(KLanguageDelimiter);
  // A row without a delimiter is its own name.
  return end == std::string_view::npos ? Row : Row.substr(0, end);
}

std::string_view TranslationRowText(std::string_view Row, int32_t Index) {
  // Index 1 is the text right after the name; 0 or below gives empty.
  if (Index < 1) return std::string_view();
  size_t start = Row.find(KLanguageDelimiter);
  // start sits on the delimiter before text i, and a text counts only when a closing delimiter
  // follows it, so index 2 of "N\x01A\x01B" is empty.
  for (int32_t i = 1; start != std::string_view::npos; ++i) {
    const size_t end = Row.find(KLanguageDelimiter, start + 1);
    if (end == std::string_view::npos) break;
    if (i == Index) return Row.substr(start + 1, end - start - 1);
    start = end;
  }
  return std::string_view();
}

// ---- TTranslationComponent ----------------------------------------------------------------------

TTranslationComponent::TTranslationComponent(std::vector<std::string> OwnerClasses)
    : FOwnerClasses(std::move(OwnerClasses)) {}

const std::string* TTranslationComponent::FindRow(std::string_view Kind, std::string_view Name) const {
  // The scan of the kind's rows is linear and returns the first row with that name.
  const auto list = FLists.find(std::string(Kind));
  if (list == FLists.end()) return nullptr;
  for (const std::string& row : list->second)
    if (TranslationRowName(row) == Name) return &row;
  return nullptr;
}

void TTranslationComponent::Merge(const TTranslationLists& Other) {
  for (const auto& [kind, rows] : Other) {
    // operator[] creates the kind when this component does not have it yet.
    std::vector<std::string>& own = FLists[kind];
    // By name, so that merging a large list costs linear time.
    std::unordered_map<std::string, size_t> index;
    // With duplicate names already present, emplace keeps the first one's position, so only that
    // row gets replaced.
    for (size_t i = 0; i < own.size(); ++i) index.emplace(TranslationRowName(own[i]), i);
    for (const std::string& row : rows) {
      // A new name is recorded at the position it is about to take, so a name repeated within
      // Other replaces the row appended just before.
      const auto [at, added] = index.emplace(TranslationRowName(row), own.size());
      if (added) {
        own.push_back(row);
      } else {
        own[at->second] = row;
      }
    }
  }
}

// ---- TTranslationDispatcher ---------------------------------------------------------------------

void TTranslationDispatcher::Link(TTranslationComponent& Component) {
  // Linking the same component twice is ignored, and the hook does not run again.
  for (TTranslationComponent* linked : FComponents)
    if (linked == &Component) return;
  FComponents.push_back(&Component);
  if (OnLinkToDispatcher) OnLinkToDispatcher(Component);
}

std::string TTranslationDispatcher::Text(const TTranslationComponent& Component, std::string_view Kind,
                                         std::string_view Name) const {
  const std::string* row = Component.FindRow(Kind, Name);
  if (row == nullptr) return std::string();
  // An ActiveLanguage of 0, as before any language is active, gives no text and falls through to
  // the fallbacks.
  std::string_view text = TranslationRowText(*row, ActiveLanguage);
  // An empty text counts as missing, so an entry left empty in the active language is also filled
  // from the fallbacks.
  if (text.empty() && UseDefaultLanguage) text = TranslationRowText(*row, DefaultLanguage);
  // The base language stands in for a language the rows do not carry.
  if (text.empty()) text = TranslationRowText(*row, 1);
  return std::string(text);
}

// ---- TLocalizationResources ---------------------------------------------------------------------

TLocalizationResources::TLocalizationResources(TLocalizationModuleType Module) : FModule(Module) {
  // The library object is released when the constructor ends; only the parsed store is kept.
  const std::unique_ptr<TLocalizationLibrary> library = OpenLocalizationLibrary();
  Load(library.get());
}

TLocalizationResources::TLocalizationResources(TLocalizationModuleType Module, TLocalizationLibrary* Library)
    : FModule(Module) {
  Load(Library);
}

void TLocalizationResources::Load(TLocalizationLibrary* Library) {
  const int32_t number = LocalizationResourceNumber(FModule);
  // A null library or an unnumbered module leaves FLoaded false.
  if (Library == nullptr || number == 0) return;
  const TBytes packed = Library->GetLocalizationResource(number);
  // The packed size is checked before inflating, and the same cap is passed for the inflated size;
  // an empty result counts as failure.
  if (packed.empty() || packed.size() > KMaxLocalizationResourceSize) return;
  const TBytes text = DecompressBytes(packed, KMaxLocalizationResourceSize);
  if (text.empty()) return;
  // FStore changes only on a successful parse, so a damaged resource leaves it empty.
  FLoaded = ParseTranslationResource(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), FStore);
}

void TLocalizationResources::LoadToDispatcher(TTranslationDispatcher& Dispatcher) const {
  if (!FLoaded) return;
  // The resource's language names replace those the dispatcher held.
  Dispatcher.LanguageNames = FStore.Languages;
  for (TTranslationComponent* component : Dispatcher.Components()) LoadToLang(*component);
  // Set after the components are loaded; GetDefaultLanguageIndex gives 1 when the library names no
  // default it knows.
  Dispatcher.DefaultLanguage = GetDefaultLanguageIndex();
  Dispatcher.UseDefaultLanguage = true;
}

void TLocalizationResources::LoadToLang(TTranslationComponent& Lang) const {
  const std::vector<std::string>& chain = Lang.OwnerClasses();
  if (!FLoaded || chain.empty()) return;
  // A one-class chain copies each stored kind over the component's list of that kind; kinds the
  // class lacks keep the component's own rows.
  if (chain.size() == 1) {
    const auto stored = FStore.Classes.find(chain.front());
    if (stored == FStore.Classes.end()) return;
    for (const auto& [kind, rows] : stored->second) Lang.Lists()[kind] = rows;
    return;
  }
  // Longer chains merge in chain order, so for chain {A, B} a row of B replaces A's row of the
  // same name, and rows the component already had stay unless replaced.
  for (const std::string& className : chain) {
    const auto stored = FStore.Classes.find(className);
    if (stored != FStore.Classes.end()) Lang.Merge(stored->second);
  }
}

}  // namespace roamlens
