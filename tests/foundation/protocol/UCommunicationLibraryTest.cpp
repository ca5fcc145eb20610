/*
 * Tests commands declared with ROAMLENS_COMMAND, the process-wide registry of command classes, and
 * TSingletonLazyFactory. A command turns its fields into a TCommParams block through GetParams or
 * SaveParams and back through LoadParams, with a descendant writing its own fields before
 * inherited ones. Procedures queued with AddCommandRegistrationProc fill the registry when run,
 * and CreateCommand builds a command from a registered name found without regard to case. Because
 * the registry is shared, the fixture clears it around each test that uses it.
 */
#include "UCommunicationLibrary.h"

#include "ULibrary.h"
#include "UThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>

namespace roamlens {
namespace {

// Two declared fields, so loading needs both Name and Count.
class TTestCommandAlpha : public TCommCommand {
  ROAMLENS_COMMAND(TTestCommandAlpha, TCommCommand, Name, Count)
  std::string Name;
  int32_t Count = 0;
};

class TTestCommandBeta : public TCommCommand {
  ROAMLENS_COMMAND(TTestCommandBeta, TCommCommand)
};

// Differs from TTestCommandBeta only in letter case, to show that the registry compares names
// without regard to case.
class tTestCommandbeta : public TCommCommand {
  ROAMLENS_COMMAND(tTestCommandbeta, TCommCommand)
};

class TTestCommandGamma : public TCommCommand {
  ROAMLENS_COMMAND(TTestCommandGamma, TCommCommand)
};

// A success reply that adds its own field to the inherited OK.
class TTestCommandDone : public TCommCommandOK {
  ROAMLENS_COMMAND(TTestCommandDone, TCommCommandOK, Detail)
  std::string Detail;
};

// Clearing before and after keeps registrations from leaking between tests through the shared
// registry.
class CommandRegistry : public ::testing::Test {
protected:
  void SetUp() override { ReleaseCommandRegistry(); }
  void TearDown() override { ReleaseCommandRegistry(); }
};

TEST(CommCommand, OkIsOneBooleanParameterSavedOnce) {
  TCommCommandOK ok(true);
  EXPECT_EQ(ok.CommandName(), "TCommCommandOK");
  TCommParams& params = ok.GetParams();
  ASSERT_EQ(params.Count(), 1u);
  EXPECT_EQ(params.ParamType("OK"), ptBoolean);
  EXPECT_TRUE(params.ReadBooleanParam("OK"));

  ok.OK = false;
  TCommParams& again = ok.GetParams();
  EXPECT_EQ(&again, &params);
  // GetParams builds its block on the first call and hands back the same one afterwards, so the
  // later change to OK never reaches it.
  EXPECT_TRUE(again.ReadBooleanParam("OK"));  // the first snapshot
}

TEST(CommCommand, OkReaderTakesBooleanOrStringForms) {
  TCommParams booleanForm;
  booleanForm.CreateBooleanParam("OK", true);
  TCommCommandOK a;
  EXPECT_TRUE(a.LoadParams(booleanForm));
  EXPECT_TRUE(a.OK);

  TCommParams stringForm;
  stringForm.CreateStringParam("ok", "TRUE");
  TCommCommandOK b;
  // The string form is accepted under a lower-case name and with upper-case text.
  EXPECT_TRUE(b.LoadParams(stringForm));
  EXPECT_TRUE(b.OK);

  TCommParams integerForm;
  integerForm.CreateIntegerParam("OK", 1);
  TCommCommandOK c;
  // An integer is neither accepted form, so loading fails and OK keeps its default false.
  EXPECT_FALSE(c.LoadParams(integerForm));
  EXPECT_FALSE(c.OK);
}

TEST(CommCommand, DescendantsWriteOwnFieldsThenInheritedOnes) {
  TTestCommandDone done;
  done.OK = true;
  done.Detail = "all";
  TCommParams& params = done.GetParams();
  ASSERT_EQ(params.Count(), 2u);
  // The own field Detail comes first, then the inherited OK as a boolean.
  EXPECT_EQ(params.Param(0).Name(), "Detail");
  EXPECT_EQ(params.Param(1).Name(), "OK");
  EXPECT_EQ(params.Param(1).ParamType(), ptBoolean);

  // Created through its class reference, as a received frame is, and read back.
  std::unique_ptr<TCommCommand> received = TTestCommandDone::ClassRef()->Create();
  EXPECT_EQ(received->CommandName(), "TTestCommandDone");
  ASSERT_TRUE(received->LoadParams(params));
  auto& typed = dynamic_cast<TTestCommandDone&>(*received);
  EXPECT_EQ(typed.Detail, "all");
  EXPECT_TRUE(typed.OK);
}

TEST(CommCommand, DefaultLayoutFailsOnAMissingRequiredField) {
  TCommParams params;
  params.CreateStringParam("Name", "n");
  TTestCommandAlpha alpha;
  // Count is missing, so loading fails, yet Name was already read: fields before the missing one
  // keep what they loaded.
  EXPECT_FALSE(alpha.LoadParams(params));
  EXPECT_EQ(alpha.Name, "n");
  // A bare TCommCommand declares no fields and writes an empty block.
  EXPECT_EQ(TCommCommand().GetParams().Count(), 0u);
}

TEST_F(CommandRegistry, LookupInAnEmptyRegistryFindsNothing) {
  EXPECT_EQ(CommandMapping().LocateCommandClass("TCommCommandOK"), nullptr);
  EXPECT_EQ(CommandMapping().LocateCommandClass(""), nullptr);
  EXPECT_EQ(CreateCommand("TCommCommandOK"), nullptr);
}

TEST_F(CommandRegistry, ClassesAreKeptSortedAndFoundInAnyCase) {
  RegisterCommandClass<TTestCommandGamma>();
  RegisterCommandClass<TCommCommandOK>();
  RegisterCommandClass<TTestCommandAlpha>();
  RegisterCommandClass<TTestCommandBeta>();
  TCommCommandMapping& mapping = CommandMapping();
  ASSERT_EQ(mapping.Count(), 4u);
  const char* sorted[] = {"TCommCommandOK", "TTestCommandAlpha", "TTestCommandBeta", "TTestCommandGamma"};
  // Registered out of order, the classes come back sorted by name.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mapping.Item(i)->Name, sorted[i]);

  for (const char* name : sorted) EXPECT_EQ(mapping.LocateCommandClass(name)->Name, name);
  EXPECT_EQ(mapping.LocateCommandClass("ttestcommandbeta"), TTestCommandBeta::ClassRef());
  EXPECT_EQ(mapping.LocateCommandClass("TTESTCOMMANDALPHA"), TTestCommandAlpha::ClassRef());
  // Lookup wants the whole name: a prefix, a name past the last entry and one before the first all
  // miss.
  EXPECT_EQ(mapping.LocateCommandClass("TTestCommand"), nullptr);
  EXPECT_EQ(mapping.LocateCommandClass("TTestCommandZ"), nullptr);
  EXPECT_EQ(mapping.LocateCommandClass("A"), nullptr);

  std::unique_ptr<TCommCommand> made = CreateCommand("ttestcommandalpha");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->CommandName(), "TTestCommandAlpha");
}

TEST_F(CommandRegistry, DuplicateNamesInAnyCaseAreRefused) {
  RegisterCommandClass<TCommCommandOK>();
  RegisterCommandClass<TTestCommandBeta>();
  try {
    RegisterCommandClass<TCommCommandOK>();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Command TCommCommandOK already registered");
  }
  try {
    // The message names the class being registered, here the new spelling tTestCommandbeta, not
    // the one already stored.
    RegisterCommandClass<tTestCommandbeta>();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Command tTestCommandbeta already registered");
  }
  // The refused registrations leave the two earlier entries as they were.
  EXPECT_EQ(CommandMapping().Count(), 2u);
}

// A function-local static, so plain registration functions can record their calls without
// captures.
std::vector<std::string>& RegistrationLog() {
  static std::vector<std::string> log;
  return log;
}
void RegisterFirstModule() {
  RegistrationLog().push_back("first");
  RegisterCommandClass<TTestCommandGamma>();
}
void RegisterSecondModule() {
  RegistrationLog().push_back("second");
  RegisterCommandClass<TTestCommandAlpha>();
}
// Registers Gamma like RegisterFirstModule, so running both makes a duplicate.
void RegisterClashingModule() {
  RegistrationLog().push_back("clash");
  RegisterCommandClass<TTestCommandGamma>();
}

TEST_F(CommandRegistry, RegistrationProceduresRunInTheOrderAdded) {
  RegistrationLog().clear();
  AddCommandRegistrationProc(RegisterSecondModule);
  AddCommandRegistrationProc(RegisterFirstModule);
  // Adding a procedure does not run it.
  EXPECT_EQ(CommandMapping().Count(), 0u);  // nothing runs before the start-up
  RunCommandRegistrationProcs();
  EXPECT_EQ(RegistrationLog(), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(CommandMapping().Count(), 2u);

  AddCommandRegistrationProc(RegisterClashingModule);
  // A further run that now includes a second registration of Gamma raises Exception.
  EXPECT_THROW(RunCommandRegistrationProcs(), Exception);
}

TEST_F(CommandRegistry, TheLibraryStartUpFillsTheRegistry) {
  ResetLibraryListsForTests();
  RegistrationLog().clear();
  RegisterCommunicationLibraryStartup();
  AddCommandRegistrationProc(RegisterFirstModule);
  AddCommandRegistrationProc(RegisterSecondModule);
  // After RegisterCommunicationLibraryStartup, the library initialization runs the registration
  // procedures added later, in the order added.
  CallLibraryInitializationProcedures();
  EXPECT_EQ(RegistrationLog(), (std::vector<std::string>{"first", "second"}));
  EXPECT_NE(CommandMapping().LocateCommandClass("TTestCommandGamma"), nullptr);
  ResetLibraryListsForTests();
}

// Counts the objects it makes, and can be told to fail.
struct TCountedObject {
  // Atomic because the racing test may construct from several threads.
  static inline std::atomic<int> Made{0};
  TCountedObject() { ++Made; }
};
// Passes itself as the second template argument; the Fail flag lets a test make creation raise
// before any object is built.
struct TCountingFactory : TSingletonLazyFactory<TCountedObject, TCountingFactory> {
  static inline bool Fail = false;
  static std::unique_ptr<TCountedObject> CreateObj() {
    if (Fail) throw Exception("refused");
    return std::make_unique<TCountedObject>();
  }
};

TEST(SingletonLazyFactory, RacingThreadsGetTheSameObject) {
  TCountingFactory::ReleaseObj();
  TCountedObject::Made = 0;
  constexpr int threads = 8;
  // The latch releases all eight threads together, so their first calls to Singleton race.
  std::latch start(threads);
  std::vector<TCountedObject*> seen(threads);
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &TCountingFactory::Singleton();
    });
  for (auto& w : workers) w.join();
  // One construction across the race, and every thread got the same address.
  EXPECT_EQ(TCountedObject::Made, 1);
  for (TCountedObject* p : seen) EXPECT_EQ(p, seen[0]);
  TCountingFactory::ReleaseObj();
}

TEST(SingletonLazyFactory, FailedCreationLeavesNoInstanceAndReleaseStartsAgain) {
  TCountingFactory::ReleaseObj();
  TCountedObject::Made = 0;
  TCountingFactory::Fail = true;
  // CreateObj throws before make_unique, so nothing is counted and no instance is kept for the
  // next call.
  EXPECT_THROW(TCountingFactory::Singleton(), Exception);
  TCountingFactory::Fail = false;
  TCountedObject& first = TCountingFactory::Singleton();
  EXPECT_EQ(&TCountingFactory::Singleton(), &first);
  TCountingFactory::ReleaseObj();
  TCountingFactory::Singleton();
  // Two objects: one built after the failure and one after ReleaseObj.
  EXPECT_EQ(TCountedObject::Made, 2);
  TCountingFactory::ReleaseObj();
}

// Two scheduler factories over the same scheduler class: each keeps its own instance.
struct TMediaSchedulerFactory : TSingletonLazyFactory<TWorkerThreadsScheduler, TMediaSchedulerFactory> {
  static std::unique_ptr<TWorkerThreadsScheduler> CreateObj() {
    return std::make_unique<TWorkerThreadsScheduler>(2, TThreadPriority::tpNormal, "Media Scheduler");
  }
};
struct TParserSchedulerFactory : TSingletonLazyFactory<TWorkerThreadsScheduler, TParserSchedulerFactory> {
  static std::unique_ptr<TWorkerThreadsScheduler> CreateObj() {
    return std::make_unique<TWorkerThreadsScheduler>(5, TThreadPriority::tpNormal, "Parser Scheduler");
  }
};

TEST(SingletonLazyFactory, FactoriesOfTheSameClassKeepTheirOwnInstances) {
  TWorkerThreadsScheduler& parser = TParserSchedulerFactory::Singleton();
  TWorkerThreadsScheduler& media = TMediaSchedulerFactory::Singleton();
  EXPECT_NE(&parser, &media);
  EXPECT_EQ(parser.ThreadDebugName(), "Parser Scheduler");
  EXPECT_EQ(parser.ThreadCount(), 5);
  EXPECT_EQ(media.ThreadDebugName(), "Media Scheduler");
  EXPECT_EQ(media.ThreadCount(), 2);
  TParserSchedulerFactory::ReleaseObj();
  EXPECT_EQ(&TMediaSchedulerFactory::Singleton(), &media);  // releasing one leaves the other
  TMediaSchedulerFactory::ReleaseObj();
}

// TCommCommandStringOK carries OK as text; X gives the reply an own field to order against.
class TTestReplyOK : public TCommCommandStringOK {
  ROAMLENS_COMMAND(TTestReplyOK, TCommCommandStringOK, X)
  std::string X;
};

TEST(StringOKReply, OKTravelsAsAStringAfterTheOwnFieldsAndReadsEitherForm) {
  TTestReplyOK reply;
  reply.X = "note";
  reply.OK = true;
  TCommParams params;
  ASSERT_TRUE(reply.SaveParams(params));
  ASSERT_EQ(params.Count(), 2u);
  EXPECT_EQ(params.Param(0).Name(), "X");
  EXPECT_EQ(params.Param(1).Name(), "OK");
  EXPECT_EQ(params.ParamType("OK"), ptString);
  // A true OK is written as the text True.
  EXPECT_EQ(params.ReadStringParam("OK"), "True");

  // start is OK before loading and expected its value afterwards.
  struct Case {
    const char* name;
    std::function<void(TCommParams&)> fill;
    bool start;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"String True", [](TCommParams& p) { p.CreateStringParam("OK", "True"); }, false, true},
      {"String false, any case", [](TCommParams& p) { p.CreateStringParam("ok", "false"); }, true, false},
      {"Boolean true", [](TCommParams& p) { p.CreateBooleanParam("OK", true); }, false, true},
      {"Boolean false", [](TCommParams& p) { p.CreateBooleanParam("OK", false); }, true, false},
      {"missing keeps the value", [](TCommParams&) {}, true, true},
      {"missing keeps false", [](TCommParams&) {}, false, false},
      {"another text keeps the value", [](TCommParams& p) { p.CreateStringParam("OK", "Yes"); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams p;
    p.CreateStringParam("X", "x");
    c.fill(p);
    TTestReplyOK back;
    back.OK = c.start;
    // Loading succeeds in every case; a missing or unrecognized OK, such as Yes, leaves the value
    // set beforehand.
    EXPECT_TRUE(back.LoadParams(p));
    EXPECT_EQ(back.OK, c.expected);
    EXPECT_EQ(back.X, "x");
  }
}

}  // namespace
}  // namespace roamlens
