#pragma once
// The translations that the localization library carries for each application of the product family,
// and the translation components and dispatcher that answer text lookups from them.
//
// Layout of a translation resource (the one place it is defined). The library hands out the resource
// zlib-compressed; inflated, it is UTF-8 text of lines ending in LF, each opening with a tag and a TAB:
//   "RoamlensTranslations 1"     first line: the format and its version
//   L<TAB><language name>        the languages, in the order of their indexes (1, 2, ...)
//   C<TAB><class name>           the translations stored for the components owned by that class
//   K<TAB><list kind>            a property list of that class (e.g. "stStrings_Unicode")
//   R<TAB><row>                  a row of that list: its name, then for each language its text, every
//                                part closed by the delimiter 0x01 ("IDS_16000\x01Gravacao\x01Recording\x01")
// Rows come after a class and a kind; a row holds at most one text per language. Anything else is a
// damaged resource and is refused as a whole.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"

namespace roamlens {

class TLocalizationLibrary;

// The applications of the product family that have translation resources (13, numbered from 0); this
// system uses only the common library's.
enum class TLocalizationModuleType : int32_t { lmLibrary = 0 };
constexpr int32_t KLocalizationModuleTypeCount = 13;
// The library's resource number of a module type (its ordinal + 1); 0 for a value without a resource.
int32_t LocalizationResourceNumber(TLocalizationModuleType Module);

extern const char* const KTranslationResourceHeader;
extern const char* const KStringsListKind;
constexpr char KLanguageDelimiter = '\x01';
// A resource larger than this, packed or inflated, is refused before it is read or inflated further.
constexpr size_t KMaxLocalizationResourceSize = 16u * 1024u * 1024u;
constexpr size_t KMaxTranslationLanguages = 1024;

// Rows by list kind ("stStrings_Unicode", ...), each row "name\x01text1\x01text2\x01".
using TTranslationLists = std::map<std::string, std::vector<std::string>>;

// The decoded resource: the language names and, per class name, its lists.
struct TTranslationStore {
  std::vector<std::string> Languages;
  std::map<std::string, TTranslationLists> Classes;
};

// Decodes an inflated resource; false (Store untouched) for a damaged one.
bool ParseTranslationResource(std::string_view Text, TTranslationStore& Store);

// The name part of a row: the text before the first delimiter.
std::string_view TranslationRowName(std::string_view Row);
// The text of language Index (from 1) in a row; empty when the row has none.
std::string_view TranslationRowText(std::string_view Row, int32_t Index);

// A translation component: the rows of the texts of one owner.
class TTranslationComponent {
public:
  // OwnerClasses: the owner's classes from the one just below the framework base class to the owner's
  // own class; empty for a component without an owner.
  explicit TTranslationComponent(std::vector<std::string> OwnerClasses = {});

  const std::vector<std::string>& OwnerClasses() const { return FOwnerClasses; }
  TTranslationLists& Lists() { return FLists; }
  const TTranslationLists& Lists() const { return FLists; }
  // The row named Name in list Kind, or nullptr.
  const std::string* FindRow(std::string_view Kind, std::string_view Name) const;
  // Rows of Other replace the rows of the same name of the same kind; the others are appended.
  void Merge(const TTranslationLists& Other);

private:
  std::vector<std::string> FOwnerClasses;
  TTranslationLists FLists;
};

// The translation dispatcher: the languages, the active one, and the components that follow it.
class TTranslationDispatcher {
public:
  int32_t ActiveLanguage = 1;
  int32_t DefaultLanguage = 1;
  // A text missing in the active language is taken from the default language.
  bool UseDefaultLanguage = false;
  std::vector<std::string> LanguageNames;
  // Called for every component that links to the dispatcher.
  std::function<void(TTranslationComponent& Component)> OnLinkToDispatcher;

  void Link(TTranslationComponent& Component);
  const std::vector<TTranslationComponent*>& Components() const { return FComponents; }
  // The text of row Name of list Kind in the active language, then the default language (when
  // UseDefaultLanguage), then the base language (1); empty when none has one.
  std::string Text(const TTranslationComponent& Component, std::string_view Kind, std::string_view Name) const;

private:
  std::vector<TTranslationComponent*> FComponents;
};

// The translations of one module type, read from the localization library and inflated.
class TLocalizationResources {
public:
  // Reads the module's resource from the library of the program folder (nothing loaded without one).
  explicit TLocalizationResources(TLocalizationModuleType Module);
  // Reads it from Library (may be null: nothing loaded).
  TLocalizationResources(TLocalizationModuleType Module, TLocalizationLibrary* Library);

  TLocalizationModuleType Module() const { return FModule; }
  bool Loaded() const { return FLoaded; }
  const TTranslationStore& Store() const { return FStore; }

  // When loaded: the languages go to the dispatcher, every linked component gets LoadToLang, and the
  // default language (with its use for missing texts) is switched on.
  void LoadToDispatcher(TTranslationDispatcher& Dispatcher) const;
  // When loaded and Lang has an owner: an owner just below the framework base class takes the lists
  // stored for its class; a deeper one merges those of each class of its chain, the most basic first,
  // so that a derived class's texts override its ancestors'.
  void LoadToLang(TTranslationComponent& Lang) const;

private:
  void Load(TLocalizationLibrary* Library);

  TLocalizationModuleType FModule;
  TTranslationStore FStore;
  bool FLoaded = false;
};

}  // namespace roamlens
