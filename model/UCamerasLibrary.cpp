/*
 * Describes each camera record section once, as a compile-time table of keys. Writing, reading and
 * key listing over TCommParams are all driven from these tables. A walk turns the serialization
 * mode and relay flag into one form bit and recurses through part keys. It writes only the keys
 * whose mode column carries that bit, while reading visits every key whatever the form. Blocks
 * owned by other modules are handed by type to their own writers and readers. The file also
 * rebuilds manual-event texts, carries records in commands, and keeps two translated default texts
 * behind a mutex.
 */
#include "UCamerasLibrary.h"

#include <mutex>
#include <tuple>
#include <type_traits>

#include "UCommandParamNames.h"
#include "UFuncoes.h"
#include "UFuncoesCrypt.h"
#include "UIntegerText.h"
#include "ULocalization.h"
#include "UMediaProfilesLibrary.h"
#include "UPackedStrings.h"
#include "UText.h"
#include "UTraducao.h"
#include "UTypes.h"

namespace roamlens {

namespace {

using enum TCameraDataSerializationMode;

// Shared default texts: written by the language procedure, read by whichever thread reads a record.
struct TCameraDefaultTexts {
  // Guards both strings: UpdateCameraDefaultTexts writes them and the bookmark DefaultDescription
  // functions read them through CopyDefaultText.
  std::mutex Lock;
  std::string ProfileChangeBookmarkDescription;
  std::string SelfHealingBookmarkDescription;
};

TCameraDefaultTexts& DefaultTexts() {
  // A function-local static, built on first use with its construction synchronised by the language
  // rules, so the first reader and the first writer meet one object.
  static TCameraDefaultTexts texts;
  return texts;
}

// Returns a copy taken under the lock, so the caller never holds a reference an update could
// change; Text selects the member, as in &TCameraDefaultTexts::SelfHealingBookmarkDescription.
std::string CopyDefaultText(std::string TCameraDefaultTexts::*Text) {
  TCameraDefaultTexts& texts = DefaultTexts();
  std::lock_guard guard(texts.Lock);
  return texts.*Text;
}

// Text identifiers handed to GetTranslatedText on each language update.
const char* const SProfileChangeBookmarkTextID = "IDS_201001";
const char* const SSelfHealingBookmarkTextID = "IDS_201000";

// ---- Key tables ------------------------------------------------------------------------------
// Each section is described once, by a table of its keys in write order: a value key names its
// field, its default on reading and the forms that carry it; a part key names a subsection (walked
// through its own table) or a block that another module writes and reads (extra ports, extra
// parameters, event actions, virtual ports). Writing, reading and the key listing walk the same
// table; reading takes every key in table order whatever the forms.

// The forms a key travels in. The view form of a camera viewed through the relay is its own form,
// because the connection's credentials stay out of it.
enum : uint8_t { KFull = 1, KViewDirect = 2, KViewRelayed = 4, KFilters = 8 };
// The mode column of the tables: F the stored form, V the view form, X the filters form.
constexpr uint8_t F = KFull;
// As bits, F is 1, FV 7, FVX 15 and FVDirect 3. The relayed view bit 4 is in FV but not in
// FVDirect: 3 & 4 = 0 keeps a FVDirect key out of the relayed view.
constexpr uint8_t FV = KFull | KViewDirect | KViewRelayed;
constexpr uint8_t FVX = FV | KFilters;
constexpr uint8_t FVDirect = KFull | KViewDirect;  // stored, and viewed unless through the relay
// Both view forms without the stored one; only the made manual-events key of TCameraDataEvents
// uses it.
constexpr uint8_t V = KViewDirect | KViewRelayed;

// The form one walk writes.
struct TKeyForm {
  // Of sets one bit for each known mode, so one walk writes one form.
  uint8_t Form = KFull;

  // cdsView splits on Relay: true gives the relayed view, false the direct one. A mode outside the
  // three gives 0, which carries no key, so the walk then writes no key at all.
  static TKeyForm Of(TCameraDataSerializationMode Mode, bool Relay) {
    switch (Mode) {
      case cdsFull: return {KFull};
      case cdsView: return {Relay ? KViewRelayed : KViewDirect};
      case cdsFilters: return {KFilters};
    }
    return {0};
  }
  // A key travels when its mode column shares the walk's bit: Carries(FVX) is true for every form
  // Of gives, Carries(F) only for cdsFull.
  bool Carries(uint8_t Modes) const { return (Modes & Form) != 0; }
};

// Read defaults other than a value: the empty text or bytes and the all-zero identifier; the value
// the field already holds.
struct TBlank {};
// Tag types that DefaultOf tells apart at compile time.
struct TKept {};
constexpr TBlank Blank;
constexpr TKept Kept;

template <class S, class M, class D>
struct TValueKey {
  const char* Key;
  // Member pointer into S: writing reads Section.*Field, and reading assigns through it.
  M S::*Field;
  D Default;  // a value, Blank, Kept, or a function giving the default at reading time
  // Bit set of K values, tested by TKeyForm::Carries.
  uint8_t Modes;
};

// A part has no default: a subsection's own table, or the block's reader, supplies the defaults.
template <class S, class M>
struct TPartKey {
  const char* Key;
  M S::*Field;
  uint8_t Modes;
};

// A String written from what the section makes of its fields, never read.
template <class S>
struct TMadeKey {
  const char* Key;
  std::string (S::*Make)() const;
  // Same bits as TValueKey::Modes.
  uint8_t Modes;
};

// Deduces S, M and D from the arguments, so table entries need no template arguments. Each entry
// keeps its own types, which is why a table is a tuple.
template <class S, class M, class D>
constexpr TValueKey<S, M, D> Value(const char* Key, M S::*Field, D Default, uint8_t Modes) {
  return {Key, Field, Default, Modes};
}
template <class S, class M>
constexpr TPartKey<S, M> Part(const char* Key, M S::*Field, uint8_t Modes) {
  return {Key, Field, Modes};
}
template <class S>
constexpr TMadeKey<S> Made(const char* Key, std::string (S::*Make)() const, uint8_t Modes) {
  return {Key, Make, Modes};
}

// The table of a section: a specialisation with a tuple Entries of the keys above.
template <class S>
struct TCameraSectionKeys {};

// True only for types with a table specialisation; part keys use it to choose between recursing
// into a section and calling a SaveBlock or ReadBlock overload.
template <class M>
concept CameraSection = requires { TCameraSectionKeys<M>::Entries; };

// Depends on M, so each static_assert below fires only when an unsupported type is actually
// instantiated.
template <class M>
inline constexpr bool AlwaysFalse = false;

// The walks over the tables: writing, reading and listing.
struct TCameraKeyWalk {
  template <class S>
  static void Save(const S& Section, TCommParams& Params, std::string Prefix, TKeyForm Form) {
    // Prefix is a copy. DottedParamPrefix shapes it into the stem of every key name in this
    // section, so writer, reader and lister name the keys alike.
    Params.DottedParamPrefix(Prefix);
    // The fold runs over the tuple in order, so keys are written in table order.
    std::apply([&](const auto&... Entry) { (SaveKey(Section, Params, Prefix, Form, Entry), ...); },
               TCameraSectionKeys<S>::Entries);
  }

  template <class S>
  static void Read(S& Section, TCommParams& Params, std::string Prefix) {
    Params.DottedParamPrefix(Prefix);
    // Reading carries no form: every key is read, so a key absent from a view or filters block
    // just takes its default.
    std::apply([&](const auto&... Entry) { (ReadKey(Section, Params, Prefix, Entry), ...); },
               TCameraSectionKeys<S>::Entries);
  }

  // Params serves only to form the prefixes as the writer does.
  template <class S>
  static void List(std::vector<TCameraDataKey>& Keys, TCommParams& Params, std::string Prefix, TKeyForm Form) {
    Params.DottedParamPrefix(Prefix);
    // Same prefixes and Carries tests as Save, so the listing names what that form writes.
    std::apply([&](const auto&... Entry) { (ListKey<S>(Keys, Params, Prefix, Form, Entry), ...); },
               TCameraSectionKeys<S>::Entries);
  }

private:
  // ---- Values
  template <class M>
  static constexpr TCommParamType KindOf() {
    // Only ListKey uses these kinds; they follow WriteValue's choices. An enumeration lists as
    // ptInteger because it is written as an integer, and a TTUID as ptBytes.
    if constexpr (std::is_same_v<M, bool>) return ptBoolean;
    else if constexpr (std::is_enum_v<M> || std::is_same_v<M, int32_t>) return ptInteger;
    else if constexpr (std::is_same_v<M, int64_t>) return ptInt64;
    else if constexpr (std::is_same_v<M, float> || std::is_same_v<M, TLatLngValue>) return ptSingle;
    else if constexpr (std::is_same_v<M, double>) return ptDouble;
    else if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, TSafeString>) return ptString;
    else if constexpr (std::is_same_v<M, TBytes> || std::is_same_v<M, TTUID>) return ptBytes;
    else static_assert(AlwaysFalse<M>, "no parameter kind for this field type");
  }

  // Picks the writer by M at compile time; a field type not covered stops compilation.
  template <class M>
  static void WriteValue(TCommParams& Params, const std::string& Name, const M& Value) {
    if constexpr (std::is_same_v<M, bool>) Params.CreateBooleanParam(Name, Value);
    // An enumeration travels as its ordinal.
    else if constexpr (std::is_enum_v<M>) Params.CreateIntegerParam(Name, static_cast<uint8_t>(Value));
    else if constexpr (std::is_same_v<M, int32_t>) Params.CreateIntegerParam(Name, Value);
    else if constexpr (std::is_same_v<M, int64_t>) Params.CreateInt64Param(Name, Value);
    else if constexpr (std::is_same_v<M, float>) Params.CreateSingleParam(Name, Value);
    else if constexpr (std::is_same_v<M, TLatLngValue>) Params.CreateSingleParam(Name, Value.AsSingle());
    else if constexpr (std::is_same_v<M, double>) Params.CreateDoubleParam(Name, Value);
    else if constexpr (std::is_same_v<M, std::string>) Params.CreateStringParam(Name, Value);
    else if constexpr (std::is_same_v<M, TBytes>) Params.CreateBytesParam(Name, Value);
    else if constexpr (std::is_same_v<M, TTUID>) Params.CreateBytesParam(Name, Value.ToBytes());
    // A credential is written as an encrypted configuration value, an empty one included.
    else if constexpr (std::is_same_v<M, TSafeString>)
      Params.CreateStringParam(Name, TSimpleConfigCrypt::EncryptValue(Value.Text()));
    else static_assert(AlwaysFalse<M>, "no writer for this field type");
  }

  template <class M, class D>
  static M DefaultOf(const M& Present, const D& Default) {
    // Kept returns the field's present value and Blank a value-initialised M. A callable is
    // invoked now, so a default that depends on the language is current at each read. Anything
    // else is converted to M, such as 30000 to the field's type or "1.01" to a std::string.
    if constexpr (std::is_same_v<D, TKept>) return Present;
    else if constexpr (std::is_same_v<D, TBlank>) return M();
    else if constexpr (std::is_invocable_v<D>) return M(Default());
    else return M(Default);
  }

  // Every read is lenient: a missing key, or one of another kind, gives the default.
  template <class M, class D>
  static void ReadValue(TCommParams& Params, const std::string& Name, M& Field, const D& Default) {
    // Each reader gets DefaultOf as its fallback, so a Kept field passes its own value through
    // when the key is absent.
    if constexpr (std::is_same_v<M, bool>) {
      Field = Params.ReadBooleanParam(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_enum_v<M>) {
      // The ordinal's low byte, kept whether or not the enumeration knows it.
      const int32_t ordinal = Params.ReadIntegerParam(Name, true, static_cast<uint8_t>(DefaultOf(Field, Default)));
      // The cast keeps the low byte: a stored 260 becomes ordinal 4.
      Field = static_cast<M>(static_cast<uint8_t>(ordinal));
    } else if constexpr (std::is_same_v<M, int32_t>) {
      Field = Params.ReadIntegerParam(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_same_v<M, int64_t>) {
      Field = Params.ReadInt64Param(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_same_v<M, float> || std::is_same_v<M, TLatLngValue>) {
      Field = Params.ReadSingleParam(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_same_v<M, double>) {
      Field = Params.ReadDoubleParam(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_same_v<M, std::string>) {
      Field = Params.ReadStringParam(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_same_v<M, TBytes>) {
      Field = Params.ReadBytesParam(Name, true, DefaultOf(Field, Default));
    } else if constexpr (std::is_same_v<M, TTUID>) {
      // TTUID and TSafeString fields admit only Blank as their default, checked at compile time.
      static_assert(std::is_same_v<D, TBlank>);
      // Any length but 16 gives the all-zero identifier.
      TTUID value;
      value.FromBytes(Params.ReadBytesParam(Name, true));
      Field = value;
    } else if constexpr (std::is_same_v<M, TSafeString>) {
      static_assert(std::is_same_v<D, TBlank>);
      // An encrypted value is decrypted; anything else is the plain credential.
      Field.SetText(TSimpleConfigCrypt::DecryptValue(Params.ReadStringParam(Name, true)));
    } else {
      static_assert(AlwaysFalse<M>, "no reader for this field type");
    }
  }

  // ---- Blocks of other modules, behind the prefix followed by their key
  static void SaveBlock(const TDeviceDriverExtraConnectionPortArray& Ports, TCommParams& Params,
                        const std::string& Name) {
    // Name is the section prefix joined with the key; each block's own module decides the keys
    // under it, and this walk never looks inside.
    SaveExtraConnectionPortsParams(Ports, Params, Name);
  }
  // Raises EParamNotFound when an announced port is missing.
  static void ReadBlock(TDeviceDriverExtraConnectionPortArray& Ports, TCommParams& Params, const std::string& Name) {
    ReadExtraConnectionPortsParams(Ports, Params, Name);
  }
  static void SaveBlock(const TDeviceDriverExtraParameterDriverArray& Drivers, TCommParams& Params,
                        const std::string& Name) {
    SaveExtraParameterDriversParams(Drivers, Params, Name);
  }
  static void ReadBlock(TDeviceDriverExtraParameterDriverArray& Drivers, TCommParams& Params,
                        const std::string& Name) {
    ReadExtraParameterDriversParams(Drivers, Params, Name);
  }
  static void SaveBlock(const TEventActions& Actions, TCommParams& Params, const std::string& Name) {
    Actions.SaveParams(Params, Name);
  }
  static void ReadBlock(TEventActions& Actions, TCommParams& Params, const std::string& Name) {
    Actions.ReadParams(Params, Name);
  }
  static void SaveBlock(const TVirtualIOData& Ports, TCommParams& Params, const std::string& Name) {
    Ports.SaveParams(Params, Name);
  }
  static void ReadBlock(TVirtualIOData& Ports, TCommParams& Params, const std::string& Name) {
    Ports.ReadParams(Params, Name);
  }
  // A fixed row of texts under the key followed by each index.
  template <size_t N>
  static void SaveBlock(const std::array<std::string, N>& Texts, TCommParams& Params, const std::string& Name) {
    // Keys are Name followed by each index: a key "T" with N of 3 writes T0, T1 and T2.
    for (size_t i = 0; i < N; ++i) Params.CreateStringParam(Name + std::to_string(i), Texts[i]);
  }
  template <size_t N>
  static void ReadBlock(std::array<std::string, N>& Texts, TCommParams& Params, const std::string& Name) {
    // The length is fixed by the type: stored data can neither grow nor shrink the array.
    for (size_t i = 0; i < N; ++i) Texts[i] = Params.ReadStringParam(Name + std::to_string(i), true);
  }

  // ---- One entry of a table
  template <class S, class M, class D>
  static void SaveKey(const S& Section, TCommParams& Params, const std::string& Prefix, TKeyForm Form,
                      const TValueKey<S, M, D>& Entry) {
    // The field is written only in forms its column carries, under the section's dotted prefix
    // plus the key.
    if (Form.Carries(Entry.Modes)) WriteValue(Params, Prefix + Entry.Key, Section.*Entry.Field);
  }
  template <class S, class M>
  static void SaveKey(const S& Section, TCommParams& Params, const std::string& Prefix, TKeyForm Form,
                      const TPartKey<S, M>& Entry) {
    // A part that the form does not carry is skipped whole, subsection and block alike.
    if (!Form.Carries(Entry.Modes)) return;
    // A subsection inherits the walk's form. A block writer knows no form, so a carried block is
    // written whole.
    if constexpr (CameraSection<M>)
      Save(Section.*Entry.Field, Params, Prefix + Entry.Key, Form);
    else
      SaveBlock(Section.*Entry.Field, Params, Prefix + Entry.Key);
  }
  template <class S>
  static void SaveKey(const S& Section, TCommParams& Params, const std::string& Prefix, TKeyForm Form,
                      const TMadeKey<S>& Entry) {
    // The text is made on each write from the section's current fields.
    if (Form.Carries(Entry.Modes)) Params.CreateStringParam(Prefix + Entry.Key, (Section.*Entry.Make)());
  }

  template <class S, class M, class D>
  static void ReadKey(S& Section, TCommParams& Params, const std::string& Prefix, const TValueKey<S, M, D>& Entry) {
    // Read unconditionally: a value key's mode column plays no part in reading.
    ReadValue(Params, Prefix + Entry.Key, Section.*Entry.Field, Entry.Default);
  }
  template <class S, class M>
  static void ReadKey(S& Section, TCommParams& Params, const std::string& Prefix, const TPartKey<S, M>& Entry) {
    // Parts are always read too, whatever their column.
    if constexpr (CameraSection<M>)
      Read(Section.*Entry.Field, Params, Prefix + Entry.Key);
    else
      ReadBlock(Section.*Entry.Field, Params, Prefix + Entry.Key);
  }
  // A made key is never read. In TCameraDataEvents the value entry of the same key still reads
  // whatever text was written under it.
  template <class S>
  static void ReadKey(S&, TCommParams&, const std::string&, const TMadeKey<S>&) {}

  template <class S, class M, class D>
  static void ListKey(std::vector<TCameraDataKey>& Keys, TCommParams&, const std::string& Prefix, TKeyForm Form,
                      const TValueKey<S, M, D>& Entry) {
    // Listed with the kind KindOf gives the field's type.
    if (Form.Carries(Entry.Modes)) Keys.push_back({Prefix + Entry.Key, KindOf<M>()});
  }
  // A block is listed with the keys its writer gives an empty one.
  template <class S, class M>
  static void ListKey(std::vector<TCameraDataKey>& Keys, TCommParams& Params, const std::string& Prefix,
                      TKeyForm Form, const TPartKey<S, M>& Entry) {
    // The same Carries test as writing decides whether a part is listed.
    if (!Form.Carries(Entry.Modes)) return;
    if constexpr (CameraSection<M>) {
      // M is named explicitly because Keys, Params and Prefix do not let List deduce the section
      // type.
      List<M>(Keys, Params, Prefix + Entry.Key, Form);
    } else {
      // A default-constructed block is written into scratch params, and every name and type it
      // produced is listed. The listing thus follows the block writer without knowing its keys; a
      // block that writes nothing when empty lists nothing.
      TCommParams written;
      SaveBlock(M(), written, Prefix + Entry.Key);
      // The names come back already prefixed, since the block was given Prefix plus Key.
      for (size_t i = 0; i < written.Count(); ++i)
        Keys.push_back({written.Param(i).Name(), written.Param(i).ParamType()});
    }
  }
  template <class S>
  static void ListKey(std::vector<TCameraDataKey>& Keys, TCommParams&, const std::string& Prefix, TKeyForm Form,
                      const TMadeKey<S>& Entry) {
    // Made keys always travel as strings.
    if (Form.Carries(Entry.Modes)) Keys.push_back({Prefix + Entry.Key, ptString});
  }
};

}  // namespace

// A section's table, in the anonymous namespace of the walks.
#define ROAMLENS_CAMERA_KEYS(Section, ...)                    \
  namespace {                                                 \
  template <>                                                 \
  struct TCameraSectionKeys<Section> {                        \
    using S = Section;                                        \
    static constexpr auto Entries = std::tuple{__VA_ARGS__}; \
  };                                                          \
  }

// A section's table and its two walks, for the sections whose writer takes the mode.
#define ROAMLENS_CAMERA_SECTION(Section, ...)                                                                  \
  ROAMLENS_CAMERA_KEYS(Section, __VA_ARGS__)                                                                   \
  void Section::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const { \
    TCameraKeyWalk::Save(*this, Params, std::move(Prefix), TKeyForm::Of(Mode, false));                         \
  }                                                                                                            \
  void Section::ReadParams(TCommParams& Params, std::string Prefix) {                                          \
    TCameraKeyWalk::Read(*this, Params, std::move(Prefix));                                                    \
  }

// The walks of the sections whose writer knows no mode: they write in every form.
#define ROAMLENS_CAMERA_MODELESS_SECTION(Section, ...)                                 \
  ROAMLENS_CAMERA_KEYS(Section, __VA_ARGS__)                                           \
  void Section::SaveParams(TCommParams& Params, std::string Prefix) const {            \
    TCameraKeyWalk::Save(*this, Params, std::move(Prefix), TKeyForm::Of(cdsFull, false)); \
  }                                                                                    \
  void Section::ReadParams(TCommParams& Params, std::string Prefix) {                  \
    TCameraKeyWalk::Read(*this, Params, std::move(Prefix));                            \
  }

// A missing key leaves its field as it was.
ROAMLENS_CAMERA_MODELESS_SECTION(TScale,
                                 Value("Min", &S::Min, Kept, FVX),
                                 Value("Max", &S::Max, Kept, FVX))

// ---- General section -------------------------------------------------------------------------

// The credentials stay out of the view of a camera viewed through the relay.
ROAMLENS_CAMERA_KEYS(TCameraDataGeneralConnection,
                     Value("Address", &S::Address, Blank, F),
                     Value("Port", &S::Port, 80, F),
                     Part("ExtraPorts", &S::ExtraPorts, F),
                     Value("UseSSL", &S::UseSSL, false, FVDirect),
                     Value("Username", &S::Username, Blank, FVDirect),
                     Value("Password", &S::Password, Blank, FVDirect),
                     Value("Timeout", &S::Timeout, 30000, F),
                     Value("Transport", &S::Transport, TTransportType::ttAuto, FV))

void TCameraDataGeneralConnection::SaveParams(TCommParams& Params, std::string Prefix,
                                              TCameraDataSerializationMode Mode, bool Relay) const {
  // Relay matters only when Mode is cdsView: the relayed view leaves out UseSSL, Username and
  // Password. Address, Port, ExtraPorts and Timeout travel in the stored form only. No key of this
  // table carries the filters form, so that form writes no key here.
  TCameraKeyWalk::Save(*this, Params, std::move(Prefix), TKeyForm::Of(Mode, Relay));
}

// Every key is read, so a view block leaves Address empty, Port at 80 and Timeout at 30000.
void TCameraDataGeneralConnection::ReadParams(TCommParams& Params, std::string Prefix) {
  TCameraKeyWalk::Read(*this, Params, std::move(Prefix));
}

// Directory stays out of the view form. No value here carries the filters form, so in that form
// only Connection is walked, and it writes nothing either.
ROAMLENS_CAMERA_KEYS(TCameraDataGeneral,
                     Value("TUID", &S::TUID, Blank, FV),
                     Value("Name", &S::Name, Blank, FV),
                     Value("Description", &S::Description, Blank, FV),
                     Value("Model", &S::Model, "3S Vision N1071", FV),
                     Value("Firmware", &S::Firmware, "1.01", FV),
                     Value("Channel", &S::Channel, 1, FV),
                     Value("Shortcut", &S::Shortcut, Blank, FV),
                     Value("Latitude", &S::Latitude, 0.0f, FV),
                     Value("Longitude", &S::Longitude, 0.0f, FV),
                     Value("Memo", &S::Memo, Blank, FV),
                     Value("Activate", &S::Activate, true, FV),
                     Value("Group", &S::Group, Blank, FV),
                     Value("Directory", &S::Directory, Blank, F),
                     Part("Connection", &S::Connection, FVX))

void TCameraDataGeneral::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode,
                                    bool Relay) const {
  // The form computed from Mode and Relay is passed down to Connection, so the connection's view
  // variant follows this call's Relay.
  TCameraKeyWalk::Save(*this, Params, std::move(Prefix), TKeyForm::Of(Mode, Relay));
}

void TCameraDataGeneral::ReadParams(TCommParams& Params, std::string Prefix) {
  TCameraKeyWalk::Read(*this, Params, std::move(Prefix));
}

// ---- Audio, image and lens -------------------------------------------------------------------

ROAMLENS_CAMERA_SECTION(TCameraDataAudioInput, Value("Activate", &S::Activate, true, FV))
ROAMLENS_CAMERA_SECTION(TCameraDataAudioOutput, Value("Activate", &S::Activate, true, FV))
ROAMLENS_CAMERA_SECTION(TCameraDataAudio,
                        Part("Input", &S::Input, FV),
                        Part("Output", &S::Output, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataImageAttributes,
                        Value("Red", &S::Red, 0, FVX),
                        Value("Green", &S::Green, 0, FVX),
                        Value("Blue", &S::Blue, 0, FVX),
                        Value("Contrast", &S::Contrast, 0, FVX),
                        Value("Brightness", &S::Brightness, 0, FVX),
                        Value("Saturation", &S::Saturation, 255, FVX))

ROAMLENS_CAMERA_SECTION(TCameraDataImageFiltersCrop,
                        Value("Activate", &S::Activate, false, FVX),
                        Value("BilinearStretch", &S::BilinearStretch, false, FVX),
                        Value("Data", &S::Data, Blank, FVX))

ROAMLENS_CAMERA_SECTION(TCameraDataImageFilters,
                        Value("Flip", &S::Flip, false, FVX),
                        Value("Flop", &S::Flop, false, FVX),
                        Value("Grayscale", &S::Grayscale, false, FVX),
                        Value("Invert", &S::Invert, false, FVX),
                        Value("Sharpen", &S::Sharpen, false, FVX),
                        Value("SharpenFactor", &S::SharpenFactor, 2, FVX),
                        Value("Deinterlacing", &S::Deinterlacing, false, FVX),
                        Part("Crop", &S::Crop, FVX))

ROAMLENS_CAMERA_SECTION(TCameraDataImage,
                        Part("Attributes", &S::Attributes, FVX),
                        Part("Filters", &S::Filters, FVX))

ROAMLENS_CAMERA_SECTION(TCameraDataLens,
                        Value("LensType", &S::LensType, TCameraLensType::ltNormal, FV),
                        Value("Data", &S::LensData, Blank, FV))

// ---- Motion detection and streaming: the parts whose defaults are this module's own -----------

// The profile defaults to the recording profile's name in the active language.
ROAMLENS_CAMERA_SECTION(TCameraDataMotionDetectionProfileData,
                        Value("UseProfile", &S::UseProfile, false, F),
                        Value("Profile", &S::Profile, &DefaultRecordingProfileName, F))

ROAMLENS_CAMERA_SECTION(TCameraDataMotionDetectionSensorData,
                        Value("Area", &S::Area, Blank, F),
                        Value("DetectionType", &S::DetectionType, TTipoDeteccaoMovimento::tdmIncluir, F),
                        Value("Sensitivity", &S::Sensitivity, 80, F))

ROAMLENS_CAMERA_SECTION(TCameraDataMotionDetectionAutoDisablePTZData,
                        Value("DisableOnPTZOperation", &S::DisableOnPTZOperation, false, F),
                        Value("DisableOnPTZPreset", &S::DisableOnPTZPreset, false, F),
                        Value("HoldoffTime", &S::HoldoffTime, 3, F))

ROAMLENS_CAMERA_SECTION(TCameraDataMotionDetectionAutoDisableData, Part("PTZ", &S::PTZ, F))

ROAMLENS_CAMERA_SECTION(TCameraDataMotionDetection,
                        Value("DetectionType", &S::DetectionType, TMotionDetectionType::mdSoftware, F),
                        Value("UseIFrameOnly", &S::UseIFrameOnly, false, F),
                        Value("EndInterval", &S::EndInterval, 1500, F),
                        Value("MinimumDuration", &S::MinDuration, 0, F),
                        Part("Profile", &S::Profile, F),
                        Part("Sensor", &S::Sensor, F),
                        Part("AutoDisable", &S::AutoDisable, F))

ROAMLENS_CAMERA_SECTION(TCameraDataStreamingRecordingProfileChangeOnEvent,
                        Value("Active", &S::Active, false, F),
                        Value("StartEvents", &S::StartEvents, Blank, F),
                        Value("EndEvents", &S::EndEvents, Blank, F))

std::string TCameraDataStreamingRecordingProfileChangeBookmark::DefaultDescription() {
  // A copy of the translated text current at the call, taken under the shared lock; it serves as
  // the Description default whenever a record lacks that key.
  return CopyDefaultText(&TCameraDefaultTexts::ProfileChangeBookmarkDescription);
}

// Description's default is the function above, called at read time: records read after a language
// update get the new text.
ROAMLENS_CAMERA_SECTION(TCameraDataStreamingRecordingProfileChangeBookmark,
                        Value("Activate", &S::Activate, false, F),
                        Value("Color", &S::Color, 255, F),
                        Value("Description", &S::Description, &S::DefaultDescription, F))

ROAMLENS_CAMERA_SECTION(TCameraDataStreamingRecordingProfileChange,
                        Value("ChangeOnMotion", &S::ChangeOnMotion, false, F),
                        Value("MediaProfile", &S::MediaProfile, Blank, F),
                        Part("ChangeOnEvent", &S::ChangeOnEvent, F),
                        Part("Bookmark", &S::Bookmark, F))

ROAMLENS_CAMERA_SECTION(TCameraDataStreamingRecordingSnapshotBuffer,
                        Value("Activate", &S::Activate, false, F),
                        Value("Size", &S::Size, 5, F))

ROAMLENS_CAMERA_SECTION(TCameraDataStreamingVisualizationSelection,
                        Value("Active", &S::Active, false, FV),
                        Value("ChangeMediaProfile", &S::ChangeMediaProfile, Blank, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataStreamingRecording,
                        Value("MediaProfile", &S::MediaProfile, &DefaultRecordingProfileName, FV),
                        Part("ProfileChange", &S::ProfileChange, FV),
                        Part("SnapshotBuffer", &S::SnapshotBuffer, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataStreamingVisualization,
                        Value("InternalAddress", &S::InternalAddress, Blank, FV),
                        Value("InternalPort", &S::InternalPort, 80, FV),
                        Value("ExternalAddress", &S::ExternalAddress, Blank, FV),
                        Value("ExternalPort", &S::ExternalPort, 80, FV),
                        Value("Timeout", &S::Timeout, 4000, FV),
                        Value("MediaProfile", &S::MediaProfile, &DefaultLiveProfileName, FV),
                        Value("MobileMediaProfile", &S::MobileMediaProfile, &DefaultLiveProfileName, FV),
                        Value("Relay", &S::Relay, true, FV),
                        Part("CameraSelection", &S::CameraSelection, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataStreaming,
                        Value("MediaProfiles", &S::MediaProfiles, &GetDefaultMediaProfilesText, FV),
                        Part("Recording", &S::Recording, FV),
                        Part("Visualization", &S::Visualization, FV))

// ---- Recording and rights --------------------------------------------------------------------

TBytes TCameraDataRecordingConfigurationScheduling::DefaultSchedule() { return TBytes(); }

// Schedule's default is a function returning empty bytes, called at each read.
ROAMLENS_CAMERA_SECTION(TCameraDataRecordingConfigurationScheduling,
                        Value("Schedule", &S::Schedule, &S::DefaultSchedule, F),
                        Value("InitialEvents", &S::InitialEvents, Blank, F),
                        Value("FinalEvents", &S::FinalEvents, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataRecordingConfiguration,
                        Value("RecordingType", &S::RecordingType, TRecordingType::rtContinuous, F),
                        Value("RecordingDays", &S::RecordingDays, 30, F),
                        Value("KeepConnectionOpen", &S::KeepConnectionOpen, false, F),
                        Value("BufferPre", &S::BufferPre, 3, F),
                        Value("BufferPos", &S::BufferPos, 3, F),
                        Part("Scheduling", &S::Scheduling, F))

std::string TCameraDataRecordingSelfHealingBookmark::DefaultDescription() {
  // Same pattern as the profile-change bookmark, over the self-healing text.
  return CopyDefaultText(&TCameraDefaultTexts::SelfHealingBookmarkDescription);
}

// Activate defaults to true here, against false in the profile-change bookmark; Description again
// takes the translated default at read time.
ROAMLENS_CAMERA_SECTION(TCameraDataRecordingSelfHealingBookmark,
                        Value("Activate", &S::Activate, true, F),
                        Value("Color", &S::Color, 255, F),
                        Value("Description", &S::Description, &S::DefaultDescription, F),
                        Value("AutoDownload", &S::AutoDownload, false, F))

ROAMLENS_CAMERA_SECTION(TCameraDataRecordingSelfHealing,
                        Value("Activate", &S::Activate, false, F),
                        Value("Source", &S::Source, TCameraDataRecordingSelfHealingSource::shsCameraEdge, F),
                        Part("Bookmark", &S::Bookmark, F))

ROAMLENS_CAMERA_SECTION(TCameraDataRecordingArchiving,
                        Value("Activate", &S::Activate, false, F),
                        Value("Directory", &S::Directory, Blank, F),
                        Value("WipeRecordings", &S::WipeRecordings, true, F),
                        Value("WipeRecordingsDays", &S::WipeRecordingsDays, 2, F),
                        Value("SyncDays", &S::SyncDays, 1, F),
                        Value("OperationSchedule", &S::OperationSchedule, Blank, F),
                        Value("ArchivingErrorAlert", &S::ArchivingErrorAlert, true, F),
                        Value("ArchivingCompleteAlert", &S::ArchivingCompleteAlert, false, F),
                        Value("AlertGroup", &S::AlertGroup, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataRecordingMetadata,
                        Value("Activate", &S::Activate, false, F),
                        Value("MetadataType", &S::MetadataType, TCameraMetadataType::cmNone, F),
                        Value("SourceObject", &S::SourceObject, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataRecording,
                        Part("Config", &S::Config, F),
                        Part("SelfHealing", &S::SelfHealing, F),
                        Part("Archiving", &S::Archiving, F),
                        Part("Metadata", &S::Metadata, F))

// Its writer knows no mode; the sections that hold it call it in the stored form only.
ROAMLENS_CAMERA_MODELESS_SECTION(TCameraDataRightsData,
                                 Value("Users", &S::Users, Blank, FVX),
                                 Value("UserGroups", &S::UserGroups, Blank, FVX))

ROAMLENS_CAMERA_SECTION(TCameraDataRightsAudio,
                        Part("Listen", &S::Listen, F),
                        Part("Speak", &S::Speak, F))

ROAMLENS_CAMERA_SECTION(TCameraDataRights,
                        Part("Playback", &S::Playback, F),
                        Part("LiveView", &S::LiveView, F),
                        Part("PTZ", &S::PTZ, F),
                        Part("Audio", &S::Audio, F))

// ---- PTZ and input/output --------------------------------------------------------------------

ROAMLENS_CAMERA_SECTION(TCameraDataPTZOperationSchedule,
                        Value("Schedule", &S::Schedule, Blank, FV),
                        Value("ExcludedUserGroups", &S::ExcludedUserGroups, Blank, FV),
                        Value("ExcludedUsers", &S::ExcludedUsers, Blank, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataPTZUsageData,
                        Value("UsageTime", &S::UsageTime, 60, F),
                        Value("KeepLastUser", &S::KeepLastUser, false, F))

ROAMLENS_CAMERA_SECTION(TCameraDataPTZLockData,
                        Value("UnlockTimer", &S::UnlockTimer, false, F),
                        Value("UnlockTime", &S::UnlockTime, 120, F),
                        Value("UnlockOnDeselect", &S::UnlockOnDeselect, true, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataPTZPatrolData,
                        Value("Active", &S::Active, true, FV),
                        Value("ResumeOnExit", &S::ResumeOnExit, true, FV),
                        Value("AllowStop", &S::AllowStop, false, FV),
                        Value("Schemes", &S::Schemes, Blank, FV),
                        Value("ResumeAfterTime", &S::ResumeAfterTime, true, F),
                        Value("ResumeAfterTimeInt", &S::ResumeAfterTimeInt, 60, F),
                        Value("Schedule", &S::Schedule, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataPTZAuxiliaryData, Value("List", &S::List, Blank, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataPTZJoystickAdjust,
                        Value("Delay", &S::Delay, 200, FV),
                        Part("PanScale", &S::PanScale, FV),
                        Part("TiltScale", &S::TiltScale, FV),
                        Part("ZoomScale", &S::ZoomScale, FV),
                        Part("FocusScale", &S::FocusScale, FV),
                        Part("IrisScale", &S::IrisScale, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataPTZ,
                        Value("Activate", &S::Activate, true, FV),
                        Value("PTZType", &S::PTZType, TPTZType::ptzInternal, FV),
                        Value("Driver", &S::Driver, Blank, FV),
                        Value("ID485", &S::ID485, 0, FV),
                        Value("COMPort", &S::COMPort, 1, FV),
                        Value("Presets", &S::Presets, Blank, FV),
                        Value("Home", &S::Home, -1, FV),
                        Part("OperationSchedule", &S::OperationSchedule, FV),
                        Part("Usage", &S::Usage, FV),
                        Part("Lock", &S::Lock, FV),
                        Part("Patrol", &S::Patrol, FV),
                        Part("Auxiliary", &S::Auxiliary, FV),
                        Part("Joystick", &S::Joystick, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataIOInput,
                        Value("InputEvents", &S::InputEvents, Blank, F),
                        Value("PoolingInterval", &S::PoolingInterval, 2000, F),
                        Value("Timeout", &S::Timeout, 10000, F),
                        Value("Scheduling", &S::Scheduling, Blank, F),
                        Value("IgnoreFirstState", &S::IgnoreFirstState, false, F))

ROAMLENS_CAMERA_SECTION(TCameraDataIOOutput, Value("Scripts", &S::Scripts, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataIO,
                        Part("Input", &S::Input, F),
                        Part("Output", &S::Output, F),
                        Part("VPorts", &S::VPorts, F))

// ---- Events ----------------------------------------------------------------------------------

ROAMLENS_CAMERA_SECTION(TCameraDataEventsCommunicationFailure,
                        Value("Activate", &S::Activate, true, F),
                        Value("FailureTime", &S::FailureTime, 60, F),
                        Value("Retrigger", &S::Retrigger, true, F),
                        Part("EventActions", &S::EventActions, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsCommunicationRestore,
                        Value("Activate", &S::Activate, true, F),
                        Value("TriggerOnFailureOnly", &S::TriggerOnFailureOnly, true, F),
                        Part("EventActions", &S::EventActions, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsCommunication,
                        Part("Failure", &S::Failure, F),
                        Part("Restored", &S::Restored, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsRecordingError,
                        Value("Activate", &S::Activate, true, F),
                        Value("RearmTime", &S::RearmTime, 3600, F),
                        Part("EventActions", &S::EventActions, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsRecordingRestored,
                        Value("Activate", &S::Activate, true, F),
                        Value("RearmFailure", &S::RearmFailure, true, F),
                        Part("EventActions", &S::EventActions, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsRecording,
                        Part("Failure", &S::Failure, F),
                        Part("Restored", &S::Restored, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsMotionDetection,
                        Value("Activate", &S::Activate, false, F),
                        Value("RearmTime", &S::RearmTime, 10, F),
                        Value("RearmTimeEmail", &S::RearmTimeEmail, 300, F),
                        Value("Scheduling", &S::Scheduling, Blank, F),
                        Part("EventActions", &S::EventActions, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsAudioDetectionData,
                        Value("Activate", &S::Activate, false, F),
                        Value("Threshold", &S::Threshold, 50, F),
                        Value("DetectionTime", &S::DetectionTime, 1.0, F),
                        Value("Scheduling", &S::Scheduling, Blank, F),
                        Part("EventActions", &S::EventActions, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsAudioDetection,
                        Part("High", &S::High, F),
                        Part("Low", &S::Low, F))

ROAMLENS_CAMERA_SECTION(TCameraDataEventsDeviceEvents,
                        Value("Activate", &S::Activate, false, F),
                        Value("Events", &S::Events, Blank, F))

// The view carries the manual events in their live-view form, and nothing else of the section.
ROAMLENS_CAMERA_SECTION(TCameraDataEvents,
                        Value("ManualEvents", &S::ManualEvents, Blank, F),
                        Made("ManualEvents", &S::MakeLiveViewManualEvents, V),
                        Part("Communication", &S::Communication, F),
                        Part("Recording", &S::Recording, F),
                        Part("MotionDetection", &S::MotionDetection, F),
                        Part("AudioDetection", &S::AudioDetection, F),
                        Part("DeviceEvents", &S::DeviceEvents, F))

std::string TCameraDataEvents::MakeLiveViewManualEvents() const {
  // Rebuilds the stored manual events as their live-view text: names and descriptions only.
  TManualEventArray events;
  // ManualEvents holds the stored list in compressed form, hence true. Its result is not used:
  // whatever entries the load left are written, and after a rejected count that is none, giving
  // CO:0.
  LoadManualEvents(ManualEvents, events, true);
  TStringArray items;
  // One item for the count plus one per event.
  items.reserve(events.size() + 1);
  // Two events give CO:2, then EV1 and EV2, each a packed pair of NO with the name and DE with the
  // description; event actions are left out of this form.
  items.push_back("CO:" + std::to_string(events.size()));
  for (size_t i = 0; i < events.size(); ++i)
    items.push_back("EV" + std::to_string(i + 1) + ":" +
                    PackStrings({"NO:" + events[i].Name, "DE:" + events[i].Description}));
  return PackStrings(items);
}


// ---- Manual events ---------------------------------------------------------------------------

int32_t GetManualEventsCount(std::string_view Text) { return StrToIntDef(GetPackedNamedValue(Text, "CO"), 0); }

// Index is 1-based, matching the EV keys that MakeLiveViewManualEvents writes; an absent item
// returns false with Event untouched.
bool LoadManualEvent(std::string_view Text, int32_t Index, TManualEvent& Event) {
  const std::string item = GetPackedNamedValue(Text, "EV" + std::to_string(Index));
  if (item.empty()) return false;
  Event.Name = GetPackedNamedValue(item, "NO");
  Event.Description = GetPackedNamedValue(item, "DE");
  // Actions travel base64-encoded under EA, with AC passed alongside; a live-view item has
  // neither, so both read empty.
  const TBytes actions = Base64DecodeToBytes(GetPackedNamedValue(item, "EA"));
  try {
    Event.EventActions.Deserialize(actions, GetPackedNamedValue(item, "AC"), false);
  } catch (const Exception&) {
    // An older action text that does not convert is one damaged event, not a reason to fail the
    // writer that reads the stored list to send its live-view form.
    Event.EventActions.SetDefaults();
    return false;
  }
  // True only when the actions converted and the trimmed name is not blank; an event named with
  // spaces alone still fills Event but counts as failed.
  return !Trim(Event.Name).empty();
}

bool LoadManualEvents(std::string_view Text, TManualEventArray& Events, bool Compressed) {
  // Compressed text is base64 that is decoded and then decompressed; plain text is copied as it
  // is.
  const std::string text = Compressed ? DecompressTextFromBase64(Text) : std::string(Text);
  // A count that is absent or not a number reads 0 through StrToIntDef's default.
  const int32_t count = GetManualEventsCount(text);
  // The count comes from stored or received text: a count the list cannot hold would size the
  // array (and the live-view form written from it) without bound.
  if (!ListCountFits(count, static_cast<size_t>(PackedStringsCount(text)))) {
    Events.clear();
    return false;
  }
  // resize keeps the entries Events already had and adds default ones; each is overwritten in turn
  // below.
  Events.resize(static_cast<size_t>(count));
  // Stops at the first event that fails: the entries after it keep what they held, so callers must
  // check the result.
  for (int32_t n = 1; n <= count; ++n)
    if (!LoadManualEvent(text, n, Events[static_cast<size_t>(n - 1)])) return false;
  return true;
}


// ---- Privacy, object links, map icon and extra parameters ------------------------------------

ROAMLENS_CAMERA_SECTION(TCameraDataPrivacyMask,
                        Value("Mask", &S::Mask, Blank, FV),
                        Value("MaskType", &S::MaskType, TCameraPrivacyMaskType::pmOpaque, FV),
                        Value("BlurFactor", &S::BlurFactor, 1, FV),
                        Value("Users", &S::Users, Blank, F),
                        Value("UserGroups", &S::UserGroups, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataPrivacyMode,
                        Value("Logic", &S::Logic, TCameraPrivacyModeLogic::cpBlock, F),
                        Value("AutoDeactivate", &S::AutoDeactivate, false, F),
                        Value("AutoDeactivateTime", &S::AutoDeactivateTime, 600, F),
                        Value("AutoOperationOnPTZUsage", &S::AutoOperationOnPTZUsage, false, F),
                        Value("AutoOperationOnPTZPatrol", &S::AutoOperationOnPTZPatrol, false, F),
                        Value("UserGroups", &S::UserGroups, Blank, F),
                        Value("Users", &S::Users, Blank, F))

ROAMLENS_CAMERA_SECTION(TCameraDataPrivacy,
                        Part("PrivacyMask", &S::PrivacyMask, FVX),
                        Part("PrivacyMode", &S::PrivacyMode, FVX))

ROAMLENS_CAMERA_SECTION(TCameraDataObjectLinks, Value("ObjectLinks", &S::ObjectLinks, Blank, FV))

ROAMLENS_CAMERA_SECTION(TCameraDataOperationalMaps,
                        Value("IconFilename", &S::IconFilename, "Camera_3dRight_Blue.png", FV))

ROAMLENS_CAMERA_MODELESS_SECTION(TCameraDataExtraParameters, Part("ExtraParameters", &S::ExtraParameters, FVX))

// ---- The whole record ------------------------------------------------------------------------

ROAMLENS_CAMERA_KEYS(TCameraData,
                     Part("General", &S::General, FVX),
                     Part("MotionDetection", &S::MotionDetection, FVX),
                     Part("Audio", &S::Audio, FVX),
                     Part("Image", &S::Image, FVX),
                     Part("Lens", &S::Lens, FVX),
                     Part("Streaming", &S::Streaming, FVX),
                     Part("Recording", &S::Recording, FVX),
                     Part("Rights", &S::Rights, FVX),
                     Part("PTZ", &S::PTZ, FVX),
                     Part("IO", &S::IO, FVX),
                     Part("Events", &S::Events, FVX),
                     Part("Privacy", &S::Privacy, FVX),
                     Part("ObjectLinks", &S::ObjectLinks, FVX),
                     Part("OperationalMaps", &S::OperationalMaps, FVX),
                     Part("ExtraParameters", &S::ExtraParameters, FVX))

TBytes TCameraData::Serialize(TCameraDataSerializationMode Mode) const {
  // Empty prefix: key names start at the section keys, as in General.
  TCommParams params;
  SaveParams(params, std::string(), Mode);
  return params.Serialize();
}

bool TCameraData::Deserialize(const TBytes& Data) {
  // The reading walk runs inside ReadRecordBlock, which supplies the params from Data and gives
  // the result.
  return ReadRecordBlock(Data, [this](TCommParams& Params) { ReadParams(Params, std::string()); });
}

void TCameraData::SaveParams(TCommParams& Params, std::string Prefix, TCameraDataSerializationMode Mode) const {
  // The record's own Streaming.Visualization.Relay picks the view variant. A record whose Relay is
  // true, also its default on reading, is viewed without UseSSL, Username and Password. Every part
  // of the record's table carries all forms, so each section's own keys decide.
  TCameraKeyWalk::Save(*this, Params, std::move(Prefix), TKeyForm::Of(Mode, Streaming.Visualization.Relay));
}

// Reads every section whatever form the block was written in; sections absent from a view block
// read their defaults.
void TCameraData::ReadParams(TCommParams& Params, std::string Prefix) {
  TCameraKeyWalk::Read(*this, Params, std::move(Prefix));
}

// Gives the keys a record would write in a mode and relay without needing a record; the scratch
// params only shape prefixes and take the trial block writes.
std::vector<TCameraDataKey> ListCameraDataKeys(TCameraDataSerializationMode Mode, bool Relay) {
  std::vector<TCameraDataKey> keys;
  TCommParams params;
  TCameraKeyWalk::List<TCameraData>(keys, params, std::string(), TKeyForm::Of(Mode, Relay));
  return keys;
}

// ---- Status and lists ------------------------------------------------------------------------

// The status record knows no forms: every key travels always.
ROAMLENS_CAMERA_KEYS(TCameraStatusData,
                     Value("NA", &S::Name, Blank, FVX),
                     Value("DE", &S::Description, Blank, FVX),
                     Value("AC", &S::Activated, false, FVX),
                     Value("WO", &S::Working, false, FVX),
                     Value("MO", &S::Model, Blank, FVX),
                     Value("IP", &S::Address, Blank, FVX),
                     Value("AT", &S::ActiveTime, int64_t{0}, FVX),
                     Value("IT", &S::InactiveTime, int64_t{0}, FVX),
                     Value("CR", &S::ConfiguredToRecord, false, FVX),
                     Value("WD", &S::WrittingToDisk, false, FVX),
                     Value("RVF", &S::RecordedVideoFrames, int64_t{0}, FVX),
                     Value("RAF", &S::RecordedAudioFrames, int64_t{0}, FVX),
                     Value("FPS", &S::VideoFPS, 0, FVX),
                     Value("BPS", &S::TotalBPS, 0, FVX),
                     Value("RBS", &S::RecordedBPS, 0, FVX),
                     Value("CN", &S::Connections, Blank, FVX),
                     Value("RS", &S::RecordingScheduling, TRecordingOperation::roDoNotRecord, FVX),
                     Value("IOS", &S::IOScheduling, TEstadoAtivoInativo::toInativo, FVX),
                     Part("IOP", &S::IOPortStates, FVX),
                     Value("DES", &S::DeviceEventsStatus, Blank, FVX),
                     Value("ERS", &S::SelfHealingEngineStatus, Blank, FVX),
                     Value("EMS", &S::SelfHealingMergerStatus, Blank, FVX),
                     Value("EDQ", &S::SelfHealingDownloadQueue, Blank, FVX),
                     Value("RB", &S::RecordedBytes, int64_t{0}, FVX),
                     Value("RD", &S::RecordingDays, 0.0f, FVX),
                     Value("RE", &S::RecordingDaysEstimated, 0.0f, FVX),
                     Value("RL", &S::RecordingLimit, 0, FVX),
                     Value("US", &S::UsedDiskSpace, int64_t{0}, FVX),
                     Value("BS", &S::RecordingBuffer, 0, FVX))

TBytes TCameraStatusData::Serialize() const {
  TCommParams params;
  // Written in the full form, but every status key carries all forms, so the mode would make no
  // difference; the keys are short codes read back with zero, false or empty defaults.
  TCameraKeyWalk::Save(*this, params, std::string(), TKeyForm::Of(cdsFull, false));
  return params.Serialize();
}

bool TCameraStatusData::Deserialize(const TBytes& Data) {
  return ReadRecordBlock(Data, [this](TCommParams& Params) { TCameraKeyWalk::Read(*this, Params, std::string()); });
}

// A list stores each item in the stored form, so every key of the record is kept.
TBytes TCameraDataList::ItemToBytes(const TCameraData& Item) const { return Item.Serialize(cdsFull); }

bool TCameraDataList::BytesToItem(TCameraData& Item, const TBytes& Data) const { return Item.Deserialize(Data); }

// Orders by General.Name as AnsiCompareText ranks them; the rest of the record plays no part.
int TCameraDataList::Compare(const TCameraData& Left, const TCameraData& Right) const {
  return AnsiCompareText(Left.General.Name, Right.General.Name);
}

TBytes TCameraStatusDataList::ItemToBytes(const TCameraStatusData& Item) const { return Item.Serialize(); }

bool TCameraStatusDataList::BytesToItem(TCameraStatusData& Item, const TBytes& Data) const {
  return Item.Deserialize(Data);
}

// ---- Commands --------------------------------------------------------------------------------

namespace {
// Key of the serialized record in a command's params.
const char* const SCameraDataParam = "Data";
const char* const SCustomAuditMsgParam = "CustomAuditMsg";
}  // namespace

// Writes the record in the command's Mode, then the registration result; any std::exception turns
// into false, possibly after the record was written.
bool TCommCommandCameraData::SaveParams(TCommParams& Params) const {
  try {
    Params.CreateBytesParam(SCameraDataParam, Data.Serialize(Mode));
    return SaveRegistrationResult(Params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandCameraData::LoadParams(TCommParams& Params) {
  try {
    // A failed registration result stops before the record is read, leaving Data as it was.
    if (!LoadRegistrationResult(Params)) return false;
    return Data.Deserialize(Params.ReadBytesParam(SCameraDataParam, true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetCameras::SaveParams(TCommParams& Params) const {
  try {
    // The compressed list first, then the audit message, the same keys LoadParams reads.
    SaveCompressedList(Params, SCamerasParam, Cameras);
    Params.CreateStringParam(SCustomAuditMsgParam, CustomAuditMsg);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetCameras::LoadParams(TCommParams& Params) {
  try {
    // The inflated size is capped, and the list reads item by item, so a peer's count allocates
    // nothing beyond the items actually present.
    const bool result = LoadCompressedList(Params, SCamerasParam, Cameras);
    // The audit message is read even when the list failed; the return value reports the list
    // alone.
    CustomAuditMsg = Params.ReadStringParam(SCustomAuditMsgParam, true);
    return result;
  } catch (const std::exception&) {
    return false;
  }
}

// Plain function form of TCameraCommands::Register, as AddCommandRegistrationProc receives it
// below.
void RegisterCameraCommands() { TCameraCommands::Register(); }

// ---- Default texts ---------------------------------------------------------------------------

void UpdateCameraDefaultTexts() {
  // Translated before the lock is taken: the language notifier holds its own lock while it calls
  // this, so translating under ours could deadlock against a reader.
  std::string profileChange = GetTranslatedText(SProfileChangeBookmarkTextID);
  std::string selfHealing = GetTranslatedText(SSelfHealingBookmarkTextID);
  TCameraDefaultTexts& texts = DefaultTexts();
  std::lock_guard guard(texts.Lock);
  // Both texts are moved in under one lock, so a reader sees both old or both new, never a mix.
  texts.ProfileChangeBookmarkDescription = std::move(profileChange);
  texts.SelfHealingBookmarkDescription = std::move(selfHealing);
}

// Queues the command registration with AddCommandRegistrationProc and subscribes
// UpdateCameraDefaultTexts to language updates, which keeps the bookmark defaults in the active
// language.
void RegisterCamerasLibraryStartup() {
  AddCommandRegistrationProc(RegisterCameraCommands);
  LanguageUpdateNotifier().Subscribe(&UpdateCameraDefaultTexts, true);
}

}  // namespace roamlens
