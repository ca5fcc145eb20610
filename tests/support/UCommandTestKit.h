#pragma once
// What every command-vocabulary suite needs: a command sent through a real frame and rebuilt by the
// registry, the layout of a parameter block as one line of text, round trips checked against that
// layout, blocks built by hand for the failure rows, and a module's registration checked against a
// fresh registry.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "UBaseTypes.h"
#include "UCommParams.h"
#include "UCommandFrames.h"
#include "UCommunicationLibrary.h"
#include "UExceptions.h"
#include "UText.h"
#include "UTUID.h"

namespace roamlens::testkit {

// Encodes the command as a frame, decodes it and builds the object the registry makes of it (whose
// loading result, as for a received frame, is not consulted). Checks that the frame decodes whole
// and that the registry made the same class.
inline std::unique_ptr<TCommCommand> ThroughFrame(TCommCommand& Command) {
  const TBytes frame = EncodeCommandFrame(Command.CommandName(), &Command.GetParams());
  std::string name;
  TCommParams params;
  EXPECT_EQ(DecodeCommandFrame(frame.data(), frame.size(), name, params), static_cast<int32_t>(frame.size()));
  EXPECT_EQ(name, Command.CommandName());
  std::unique_ptr<TCommCommand> result = CreateCommandFromFrame(name, params);
  EXPECT_NE(result, nullptr) << "no class registered as " << name;
  if (result) {
    EXPECT_EQ(result->CommandName(), Command.CommandName());
  }
  return result;
}

// The command as its actual class; throws (failing the test) when the registry made another.
template <class T>
T& As(const std::unique_ptr<TCommCommand>& Command) {
  auto* typed = dynamic_cast<T*>(Command.get());
  if (!typed) throw std::runtime_error("the registry made another class");
  return *typed;
}

// "Name:Kind Name:Kind ..." of a parameter set, in order; kinds without the "pt" prefix.
inline std::string Layout(const TCommParams& Params) {
  std::string text;
  for (size_t i = 0; i < Params.Count(); ++i) {
    const TCommParam& param = Params.Param(i);
    if (!text.empty()) text += ' ';
    std::string_view kind = CommParamTypeNames[param.ParamType()];
    kind.remove_prefix(2);
    text += param.Name();
    text += ':';
    text += kind;
  }
  return text;
}

// The layout of a block; "<no block>" when the bytes do not decode.
inline std::string Layout(const TBytes& Block) {
  TCommParams params;
  if (!params.Deserialize(Block)) return "<no block>";
  return Layout(params);
}

// The block a command's SaveParams writes.
inline TBytes SavedBlock(const TCommCommand& Command, bool* Result = nullptr) {
  TCommParams params;
  const bool ok = Command.SaveParams(params);
  if (Result) *Result = ok;
  return params.Serialize();
}

// SaveParams succeeds with the expected layout; the block travels in a frame, the registry makes a
// command of the same class from the frame's name, that command loads the block (true) and saves
// exactly the same block again.
inline void ExpectRoundTrip(const TCommCommand& Command, std::string_view ExpectedLayout) {
  SCOPED_TRACE(std::string(Command.CommandName()));
  TCommParams params;
  EXPECT_TRUE(Command.SaveParams(params));
  EXPECT_EQ(Layout(params), ExpectedLayout);
  const TBytes frame = EncodeCommandFrame(Command.CommandName(), &params);
  std::string name;
  TCommParams received;
  ASSERT_EQ(DecodeCommandFrame(frame.data(), frame.size(), name, received), static_cast<int32_t>(frame.size()));
  const std::unique_ptr<TCommCommand> rebuilt = CreateCommand(name);
  ASSERT_NE(rebuilt, nullptr) << "no class registered as " << name;
  EXPECT_EQ(rebuilt->CommandName(), Command.CommandName());
  EXPECT_TRUE(rebuilt->LoadParams(received)) << "the rebuilt command does not load what was sent";
  EXPECT_EQ(SavedBlock(*rebuilt), params.Serialize());
}

// A parameter block built by hand, for the rows a writer never produces.
class TBlockBuilder {
public:
  TBlockBuilder& Integer(std::string_view Name, int32_t Value) {
    FParams.CreateIntegerParam(Name, Value);
    return *this;
  }
  TBlockBuilder& Cardinal(std::string_view Name, uint32_t Value) {
    FParams.CreateCardinalParam(Name, Value);
    return *this;
  }
  TBlockBuilder& Int64(std::string_view Name, int64_t Value) {
    FParams.CreateInt64Param(Name, Value);
    return *this;
  }
  TBlockBuilder& Single(std::string_view Name, float Value) {
    FParams.CreateSingleParam(Name, Value);
    return *this;
  }
  TBlockBuilder& Double(std::string_view Name, double Value) {
    FParams.CreateDoubleParam(Name, Value);
    return *this;
  }
  TBlockBuilder& DateTime(std::string_view Name, double Value) {
    FParams.CreateDateTimeParam(Name, TDateTime(Value));
    return *this;
  }
  TBlockBuilder& Boolean(std::string_view Name, bool Value) {
    FParams.CreateBooleanParam(Name, Value);
    return *this;
  }
  TBlockBuilder& String(std::string_view Name, std::string Value) {
    FParams.CreateStringParam(Name, std::move(Value));
    return *this;
  }
  TBlockBuilder& Bytes(std::string_view Name, TBytes Value) {
    FParams.CreateBytesParam(Name, std::move(Value));
    return *this;
  }

  // Every parameter of another block, in its order, except those named in Without.
  TBlockBuilder& From(const TBytes& Source, std::initializer_list<std::string_view> Without = {}) {
    TCommParams source;
    source.Deserialize(Source);
    for (size_t i = 0; i < source.Count(); ++i) {
      const std::string name = source.Param(i).Name();
      bool skip = false;
      for (std::string_view w : Without) skip = skip || SameTextNoLocale(name, w);
      if (skip) continue;
      switch (source.Param(i).ParamType()) {
        case ptInteger: FParams.CreateIntegerParam(name, source.ReadIntegerParam(name)); break;
        case ptCardinal: FParams.CreateCardinalParam(name, source.ReadCardinalParam(name)); break;
        case ptInt64: FParams.CreateInt64Param(name, source.ReadInt64Param(name)); break;
        case ptDouble: FParams.CreateDoubleParam(name, source.ReadDoubleParam(name)); break;
        case ptDateTime: FParams.CreateDateTimeParam(name, source.ReadDateTimeParam(name)); break;
        case ptBoolean: FParams.CreateBooleanParam(name, source.ReadBooleanParam(name)); break;
        case ptAnsiString: FParams.CreateAnsiStringParam(name, source.ReadAnsiStringParam(name)); break;
        case ptString: FParams.CreateStringParam(name, source.ReadStringParam(name)); break;
        case ptBytes: FParams.CreateBytesParam(name, source.ReadBytesParam(name)); break;
        case ptSingle: FParams.CreateSingleParam(name, source.ReadSingleParam(name)); break;
        default: ADD_FAILURE() << "cannot copy " << name;
      }
    }
    return *this;
  }

  TBytes Block() { return FParams.Serialize(); }
  // The parameters as a received frame would hand them over: decoded from the block into Params.
  void Into(TCommParams& Params) { Params.Deserialize(Block()); }

private:
  TCommParams FParams;
};

// Against a fresh registry, Proc registers exactly Names, each once; a second run raises
// "Command <first name> already registered". The registry holds only Proc's classes afterwards.
inline void ExpectModuleRegistration(TCommandRegistrationProc Proc, const std::vector<std::string_view>& Names) {
  TCommCommandMappingLazyFactory::ReleaseObj();
  Proc();
  EXPECT_EQ(CommandMapping().Count(), Names.size());
  std::set<std::string> seen;
  for (std::string_view name : Names) {
    const TCommCommandClass found = CommandMapping().LocateCommandClass(name);
    EXPECT_NE(found, nullptr) << name << " is not registered";
    if (found) {
      EXPECT_EQ(found->Name, name);
    }
    EXPECT_TRUE(seen.insert(std::string(name)).second) << name << " is listed twice";
  }
  ASSERT_FALSE(Names.empty());
  try {
    Proc();
    ADD_FAILURE() << "a second registration did not raise";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Command " + std::string(Names.front()) + " already registered");
  }
  EXPECT_EQ(CommandMapping().Count(), Names.size());
}

// As above, and the module's command list names exactly Names, in this order: the literal table,
// written apart from the list, checks it.
template <class List>
void ExpectModuleRegistration(TCommandRegistrationProc Proc, const std::vector<std::string_view>& Names) {
  EXPECT_EQ(List::Names(), Names) << "the module's command list and its name table differ";
  ExpectModuleRegistration(Proc, Names);
}

// Walks the module's command list and hands Check the round-trip row of each class, in list order:
// every class on the list has exactly one row (the row whose make builds a command of that class),
// and every row belongs to a class on the list.
template <class List, class Rows, class Check>
void ForEachListedRow(const Rows& AllRows, Check&& CheckRow) {
  using Row = std::decay_t<decltype(*std::begin(AllRows))>;
  std::map<std::string, const Row*, std::less<>> byName;
  for (const Row& row : AllRows) {
    const std::string name(row.make()->CommandName());
    EXPECT_TRUE(byName.emplace(name, &row).second) << "two rows for " << name;
  }
  List::ForEach([&]<class Command>() {
    const auto found = byName.find(Command::ClassName);
    if (found == byName.end()) {
      ADD_FAILURE() << "no round-trip row for " << Command::ClassName;
      return;
    }
    SCOPED_TRACE(std::string(Command::ClassName));
    CheckRow(*found->second);
    byName.erase(found);
  });
  for (const auto& entry : byName) ADD_FAILURE() << "a row for " << entry.first << ", which is not on the list";
}

// The module's start-up procedure puts exactly its registration procedure on the registration list.
inline void ExpectStartupAddsRegistration(void (*Startup)(), TCommandRegistrationProc Proc) {
  TCommandMapListLazyFactory::ReleaseObj();
  Startup();
  const auto& procs = TCommandMapListLazyFactory::Singleton();
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0], Proc);
  TCommandMapListLazyFactory::ReleaseObj();
}

// Registers the module's classes unless the probe class is already registered.
inline void EnsureRegistered(TCommandRegistrationProc Proc, std::string_view ProbeName) {
  if (!CommandMapping().LocateCommandClass(ProbeName)) Proc();
}

// When ROAMLENS_FUZZ_SEED_DIR names a folder, writes the block the command saves as a seed of
// fuzz/vocabulary_commands: the byte that selects the class (ModuleOffset, the number of classes of
// the modules registered before this one, plus the class's place in the module's sorted registry),
// then the block. Leaves only the module's classes in the registry.
inline void WriteVocabularySeed(TCommandRegistrationProc Proc, size_t ModuleOffset, const TCommCommand& Command) {
  const char* folder = std::getenv("ROAMLENS_FUZZ_SEED_DIR");
  if (!folder) return;
  TCommCommandMappingLazyFactory::ReleaseObj();
  Proc();
  size_t index = 0;
  while (index < CommandMapping().Count() && CommandMapping().Item(index)->Name != Command.CommandName()) ++index;
  ASSERT_LT(index, CommandMapping().Count());
  const TBytes block = SavedBlock(Command);
  std::ofstream out(std::string(folder) + "/" + std::string(Command.CommandName()), std::ios::binary);
  out.put(static_cast<char>(ModuleOffset + index));
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
}

// One row of a module's round-trip table: a command with its fields set, and the layout it saves.
struct TRoundTripCase {
  std::function<std::unique_ptr<TCommCommand>()> make;
  const char* layout;
};

// Every row round-trips (ExpectRoundTrip), the rows name the classes of the module's command list
// (List, a TCommandList) one each in the list's order, and each row's block is written as a
// fuzz seed (WriteVocabularySeed). Proc's classes are registered afterwards.
template <class List>
void ExpectModuleRoundTrips(TCommandRegistrationProc Proc, size_t SeedOffset, const std::vector<TRoundTripCase>& Cases) {
  EnsureRegistered(Proc, List::Names().front());
  std::vector<std::string_view> covered;
  for (const TRoundTripCase& c : Cases) {
    const std::unique_ptr<TCommCommand> command = c.make();
    ExpectRoundTrip(*command, c.layout);
    covered.push_back(command->CommandName());
  }
  EXPECT_EQ(covered, List::Names()) << "each class of the module has one row, in the list's order";
  for (const TRoundTripCase& c : Cases) WriteVocabularySeed(Proc, SeedOffset, *c.make());
  EnsureRegistered(Proc, List::Names().front());
}

// Gives every field of a field table a value of its own, away from the initial one: each number
// the next count of one counter, texts and bytes made from it, Booleans flipped, named enumerations
// moved to their next member, identifiers filled and nested records walked through their own
// tables. Fields of other kinds (lists, held objects) keep their initial values: a row fills them
// by hand where it matters.
class TDistinctFields {
public:
  template <class F>
  void operator()(std::string_view, F& Field) {
    Fill(Field);
  }
  template <class B>
  void operator()(std::string_view, TBooleanParamField<B> Field) {
    Field.Value = !Field.Value;
  }
  template <class B>
  void operator()(std::string_view, TTextBooleanField<B> Field) {
    Field.Value = !Field.Value;
  }

  template <class F>
  void Fill(F& Field) {
    const int32_t n = ++FCounter;
    if constexpr (std::is_same_v<F, bool>) {
      Field = !Field;
    } else if constexpr (NamedEnum<F>) {
      const size_t ordinal = static_cast<size_t>(static_cast<std::underlying_type_t<F>>(Field));
      Field = static_cast<F>((ordinal + 1) % EnumCount<F>());
    } else if constexpr (std::is_integral_v<F>) {
      Field = static_cast<F>(100 + n);
    } else if constexpr (std::is_floating_point_v<F>) {
      Field = static_cast<F>(n + 0.5);
    } else if constexpr (std::is_same_v<F, TDateTime>) {
      Field = TDateTime(40000.25 + n);
    } else if constexpr (std::is_same_v<F, std::string>) {
      Field = "text " + std::to_string(n);
    } else if constexpr (std::is_same_v<F, TBytes>) {
      Field = {static_cast<uint8_t>(n), 0xAA};
    } else if constexpr (std::is_same_v<F, TTUID>) {
      for (size_t i = 0; i < Field.Bytes.size(); ++i) Field.Bytes[i] = static_cast<uint8_t>(n + i);
    } else if constexpr (requires(F& f, TDistinctFields& v) { F::VisitFields(f, v); }) {
      F::VisitFields(Field, *this);
    }
  }

private:
  int32_t FCounter = 0;
};

// Fills Value as TDistinctFields does.
template <class T>
void FillDistinct(T& Value) {
  TDistinctFields filler;
  filler.Fill(Value);
}

// A command (or record) whose fields all hold distinct values.
template <class T>
std::unique_ptr<T> Distinct() {
  auto made = std::make_unique<T>();
  TDistinctFields filler;
  filler.Fill(*made);
  return made;
}

// A value whose fields all hold distinct values.
template <class T>
T DistinctValue() {
  T value;
  FillDistinct(value);
  return value;
}

// One row of a module's round-trip table: a command with its fields away from their initial values
// and the layout of the block it writes.
struct TCommandRow {
  std::function<std::unique_ptr<TCommCommand>()> make;
  std::string layout;
};

// The row of Command: every field distinct, then More for what the filler leaves (lists, fields of
// classes that write their own parameters).
template <class Command>
TCommandRow Row(std::string Layout, std::function<void(Command&)> More = {}) {
  return {[More] {
            std::unique_ptr<Command> command = Distinct<Command>();
            if (More) More(*command);
            return std::unique_ptr<TCommCommand>(std::move(command));
          },
          std::move(Layout)};
}

}  // namespace roamlens::testkit
