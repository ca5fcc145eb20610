#pragma once
// Command classes of the binary command protocol and the process-wide registry that turns a
// received command name back into a command object.
//
// A command class names itself and lists its public fields once:
//
//   class TCommCommandMCSLogin : public TCommCommand {
//     ROAMLENS_COMMAND(TCommCommandMCSLogin, TCommCommand, Username, CNOnce, Auth, Version)
//     std::string Username, CNOnce, Auth, Version;
//   };
//
// Its name on the wire is the class name; its fields travel one parameter each (own fields first,
// then the base's) unless it overrides SaveParams and LoadParams. A module keeps its classes in one
// list, in registration order, which its registration procedure and its tests both walk; a new
// class is one line there:
//
//   using TMCSCommands = TCommandList<TCommCommandMCSLoginRequired, TCommCommandMCSLogin>;
//   void RegisterMCSCommands() { TMCSCommands::Register(); }
//   ... AddCommandRegistrationProc(RegisterMCSCommands);   // from the module's start-up registration

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "UCommParams.h"
#include "URecordSerialization.h"

namespace roamlens {

class TCommCommand;

// What the registry knows of a command class: its name and how to make an object of it.
struct TCommCommandClassInfo {
  std::string_view Name;
  std::unique_ptr<TCommCommand> (*Create)();
};
// The class reference of a command class (static data, never freed).
using TCommCommandClass = const TCommCommandClassInfo*;

// The name, class reference and field table of a command class; leaves the access at public.
// Class must have a parameterless constructor.
#define ROAMLENS_COMMAND_NAME(Class)                                                              \
public:                                                                                           \
  static constexpr std::string_view ClassName = #Class;                                           \
  static ::roamlens::TCommCommandClass ClassRef() {                                               \
    static const ::roamlens::TCommCommandClassInfo info{                                          \
        ClassName, []() -> std::unique_ptr<::roamlens::TCommCommand> { return std::make_unique<Class>(); }}; \
    return &info;                                                                                 \
  }                                                                                               \
  std::string_view CommandName() const override { return ClassName; }

#define ROAMLENS_COMMAND(Class, Base, ...) \
  ROAMLENS_COMMAND_NAME(Class)             \
  ROAMLENS_CLASS_FIELDS(Base, __VA_ARGS__)

// Base of every protocol command. It owns the parameter set it is sent with.
class TCommCommand : public TFieldTableObject {
public:
  static constexpr std::string_view ClassName = "TCommCommand";

  TCommCommand() = default;
  ~TCommCommand() override = default;
  TCommCommand(const TCommCommand&) = delete;
  TCommCommand& operator=(const TCommCommand&) = delete;

  static TCommCommandClass ClassRef();
  // The command's name on the wire: its class name.
  virtual std::string_view CommandName() const { return ClassName; }

  // Writes the command's fields into Params: by default every field of the actual class's table.
  virtual bool SaveParams(TCommParams& Params) const;
  // Reads them back; by default through the same table.
  virtual bool LoadParams(TCommParams& Params);
  // The command's own set, filled by SaveParams on the first call while it is empty; later
  // changes of the fields are not seen by a set that is already filled.
  TCommParams& GetParams();

  void WriteFields(TFieldWriter&) const override {}
  void ReadFields(TFieldReader&) override {}

protected:
  TCommParams FParams;
};

// Base of the yes/no replies: one Boolean "OK", sent as a Boolean parameter.
class TCommCommandOK : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandOK)
  TCommCommandOK() = default;
  explicit TCommCommandOK(bool AOK) : OK(AOK) {}

  bool OK = false;

  template <class Self, class Visitor>
  static void VisitFields(Self& self, Visitor& visitor) {
    visitor("OK", AsBooleanParam(self.OK));
    TCommCommand::VisitFields(self, visitor);
  }
  ROAMLENS_FIELD_TABLE_HOOKS()
};

// Base of the yes/no replies of the server vocabularies: "OK" travels as the String "True" or
// "False" after the subclass's own fields. Either that or a Boolean "OK" is read; a missing one
// leaves OK unchanged. Their replies derive from this class, never from TCommCommandOK, so that no
// reply writes "OK" twice.
class TCommCommandStringOK : public TCommCommand {
  ROAMLENS_COMMAND_NAME(TCommCommandStringOK)
  TCommCommandStringOK() = default;
  explicit TCommCommandStringOK(bool AOK) : OK(AOK) {}

  bool OK = false;

  template <class Self, class Visitor>
  static void VisitFields(Self& self, Visitor& visitor) {
    visitor("OK", AsTextBoolean(self.OK));
    TCommCommand::VisitFields(self, visitor);
  }
  ROAMLENS_FIELD_TABLE_HOOKS()
};

// A class without instances that owns one process-wide object of type T, made on first request
// and kept until ReleaseObj or the end of the process. A factory that builds its object another
// way derives from this template, names itself as Self and defines a static CreateObj.
template <class T, class Self = void>
class TSingletonLazyFactory {
public:
  TSingletonLazyFactory() = delete;

  static T& Singleton() {
    TState& state = State();
    std::lock_guard guard(state.Lock);
    if (!state.Instance) {
      if constexpr (std::is_void_v<Self>)
        state.Instance = CreateObj();
      else
        state.Instance = Self::CreateObj();
    }
    return *state.Instance;
  }

  static void ReleaseObj() {
    std::unique_ptr<T> released;
    {
      TState& state = State();
      std::lock_guard guard(state.Lock);
      released = std::move(state.Instance);
    }
  }

  static std::unique_ptr<T> CreateObj() { return std::make_unique<T>(); }

private:
  struct TState {
    std::mutex Lock;
    std::unique_ptr<T> Instance;
  };
  // Made on first use (thread-safe), destroyed at process end after every later-made global.
  static TState& State() {
    static TState state;
    return state;
  }
};

// The registry of command classes, sorted by name ignoring case (AnsiCompareText); names are
// unique under that comparison. Filled during the single-threaded start-up, read afterwards.
class TCommCommandMapping {
public:
  // Inserts at the sorted place; raises Exception("Command <name> already registered") when a
  // class of an equal name is registered (nothing is inserted then).
  void Add(TCommCommandClass CommandClass);
  // The class registered under Command (any case), or nullptr.
  TCommCommandClass LocateCommandClass(std::string_view Command) const;
  size_t Count() const { return FClasses.size(); }
  TCommCommandClass Item(size_t Index) const { return FClasses.at(Index); }

private:
  std::vector<TCommCommandClass> FClasses;
};

using TCommandRegistrationProc = void (*)();

class TCommCommandMappingLazyFactory : public TSingletonLazyFactory<TCommCommandMapping> {};
class TCommandMapListLazyFactory : public TSingletonLazyFactory<std::vector<TCommandRegistrationProc>> {};

extern const char* const SCommandPrefix;             // "Command "
extern const char* const SCommandAlreadyRegistered;  // " already registered"

// Appends a registration procedure; procedures run in the order they were added.
void AddCommandRegistrationProc(TCommandRegistrationProc Proc);
// Adds the class to the process-wide registry (raises on a duplicate name).
void RegisterCommandClass(TCommCommandClass CommandClass);
template <class Command>
void RegisterCommandClass() {
  RegisterCommandClass(Command::ClassRef());
}

// The command classes of one module, in registration order.
template <class... Commands>
struct TCommandList {
  static constexpr size_t Count = sizeof...(Commands);
  // Registers each class in order; a name already registered raises, so a second run fails on the
  // first class.
  static void Register() { (RegisterCommandClass<Commands>(), ...); }
  // The classes' names, in order.
  static std::vector<std::string_view> Names() { return {Commands::ClassName...}; }
  // Calls Visit.template operator()<Command>() for each class, in order.
  template <class Visitor>
  static void ForEach(Visitor&& Visit) {
    (Visit.template operator()<Commands>(), ...);
  }
};

// Calls every registration procedure, in the order they were added; a duplicate name raises out.
void RunCommandRegistrationProcs();
// Frees the registry and the procedure list; a later use makes them again, empty.
void ReleaseCommandRegistry();
// The process-wide registry.
inline TCommCommandMapping& CommandMapping() { return TCommCommandMappingLazyFactory::Singleton(); }
// A new command of the class registered under Command, or nullptr when there is none.
std::unique_ptr<TCommCommand> CreateCommand(std::string_view Command);
// A new object of the class registered under `Command` (any letter case) loaded from the frame's
// `Params`, or nullptr when no class bears that name. The load's result is not consulted: fields it
// could not read keep their defaults. An exception from the load reaches the caller.
std::unique_ptr<TCommCommand> CreateCommandFromFrame(std::string_view Command, TCommParams& Params);
// Puts RunCommandRegistrationProcs on the library start-up list (and ReleaseCommandRegistry on the
// clean-up list); called once from the program's start-up registration, before the start-up runs.
void RegisterCommunicationLibraryStartup();

}  // namespace roamlens
