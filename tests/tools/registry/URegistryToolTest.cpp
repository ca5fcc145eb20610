/*
 * Tests the registry command-line tool by running its option parser and runner in this process
 * through Tool, on the store the support fixture sets up. The tests cover key paths and names
 * matched without regard to letter case, value types and how each is shown, what list prints,
 * usage errors that touch no file, a refused change that leaves nothing behind, the built
 * program's exit status, writes beside another process's transactions, and the service's own
 * readers seeing what the tool wrote.
 */
#include "URegistryTool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "UAnalyticsNetworkCommands.h"
#include "ULPRDriver.h"
#include "ULPRNetworkCommands.h"
#include "URegistryTestSupport.h"

extern char** environ;

namespace roamlens {
namespace {

struct TToolResult {
  int Exit = -1;
  std::string Out;
  std::string Err;
};

// Runs the tool's command line in this process, as main() does.
TToolResult Tool(const std::vector<std::string>& Args) {
  TToolResult result;
  TRegistryToolOptions options;
  bool help = false;
  std::string error;
  // On a parse failure RunRegistryTool is never reached: a help request exits Ok, anything else
  // exits Usage, and the parser's message becomes Err.
  if (!ParseRegistryToolOptions(Args, options, help, error)) {
    result.Exit = help ? RegistryExitCodes::Ok : RegistryExitCodes::Usage;
    result.Err = error;
    return result;
  }
  // Output goes to string streams so tests can compare exact text, trailing newline included.
  std::ostringstream out;
  std::ostringstream err;
  result.Exit = RunRegistryTool(options, out, err);
  result.Out = out.str();
  result.Err = err.str();
  return result;
}

const char* const LPRKey = "Software\\Telvaris\\Drivers\\LPR";

// FFolder, MachineFile and RefuseValue used below come from the testing_support fixture.
class RegistryTool : public testing_support::RegistryTest {};

TEST_F(RegistryTool, SetGetListAndDeleteIgnoringLetterCase) {
  ASSERT_EQ(Tool({"set", LPRKey, "LoginSeparator", "|#"}).Exit, RegistryExitCodes::Ok);
  // The key path and the value name in other letter case still find the value written above.
  TToolResult got = Tool({"get", "software\\TELVARIS\\drivers\\lpr", "loginseparator"});
  EXPECT_EQ(got.Exit, RegistryExitCodes::Ok);
  EXPECT_EQ(got.Out, "|#\n");

  // A key and a name that differ only in letter case are the same: the value is replaced, and it
  // keeps the letter case it was first written with.
  ASSERT_EQ(Tool({"set", "SOFTWARE\\telvaris\\Drivers\\lpr", "LOGINSEPARATOR", "ab"}).Exit, RegistryExitCodes::Ok);
  EXPECT_EQ(Tool({"get", LPRKey, "LoginSeparator"}).Out, "ab\n");
  EXPECT_EQ(Tool({"list", "Software\\Telvaris\\Drivers"}).Out, "key\tLPR\n");

  // Replaced with a value of another type: the type goes with it.
  struct Case {
    std::vector<std::string> set;
    const char* shown;
    const char* type;
  };
  // Each row replaces the same value: 4294967295 shows as -1 because an integer is shown as a
  // signed 32-bit number, 0x10 is read as hex and shows as 16, binary shows as lower-case hex, and
  // the first "--" ends the options so the second is the value.
  const Case cases[] = {
      {{"--type", "integer", "12"}, "12\n", "integer"},
      {{"--type", "integer", "0x10"}, "16\n", "integer"},
      {{"--type", "integer", "4294967295"}, "-1\n", "integer"},  // as the service reads it
      {{"--type", "integer", "-2147483648"}, "-2147483648\n", "integer"},
      {{"--type", "binary", "00ff7A"}, "00ff7a\n", "binary"},
      {{"--type", "binary", ""}, "\n", "binary"},
      {{"--type", "string", "--", "--"}, "--\n", "string"},
      {{"Grüße"}, "Grüße\n", "string"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"set", LPRKey, "EdgeLPRDriverThreads"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    ASSERT_EQ(Tool(args).Exit, RegistryExitCodes::Ok) << c.shown;
    EXPECT_EQ(Tool({"get", LPRKey, "edgelprdriverthreads"}).Out, c.shown);
    // list prints one line per value with "value", its type and its name separated by tabs, and
    // the name keeps the case it was first written with.
    EXPECT_EQ(Tool({"list", LPRKey}).Out,
              std::string("value\t") + c.type + "\tEdgeLPRDriverThreads\nvalue\tstring\tLoginSeparator\n")
        << c.shown;
  }

  // Delete matches the name without regard to case; deleting the same name again answers NotFound.
  ASSERT_EQ(Tool({"delete", LPRKey, "edgeLPRdriverTHREADS"}).Exit, RegistryExitCodes::Ok);
  EXPECT_EQ(Tool({"get", LPRKey, "EdgeLPRDriverThreads"}).Exit, RegistryExitCodes::NotFound);
  EXPECT_EQ(Tool({"delete", LPRKey, "EdgeLPRDriverThreads"}).Exit, RegistryExitCodes::NotFound);
  EXPECT_EQ(Tool({"list", LPRKey}).Out, "value\tstring\tLoginSeparator\n");
}

TEST_F(RegistryTool, ListNeverShowsValuesAndOnlySetCreates) {
  ASSERT_EQ(Tool({"set", LPRKey, "LoginSeparator", "s3cr3t-separator"}).Exit, RegistryExitCodes::Ok);
  const TToolResult listed = Tool({"list", LPRKey});
  EXPECT_EQ(listed.Exit, RegistryExitCodes::Ok);
  // No part of the value's text may appear anywhere in the list output.
  EXPECT_EQ(listed.Out.find("s3cr3t"), std::string::npos);

  // get, delete and list on a key that does not exist each answer NotFound with a "no key"
  // message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"get", "Software\\Missing\\Key", "Name"},
        std::vector<std::string>{"delete", "Software\\Missing\\Key", "Name"},
        std::vector<std::string>{"list", "Software\\Missing\\Key"}}) {
    const TToolResult r = Tool(args);
    EXPECT_EQ(r.Exit, RegistryExitCodes::NotFound) << args[0];
    EXPECT_NE(r.Err.find("no key"), std::string::npos) << r.Err;
  }
  // Software still lists only its one key, so none of the three reads created the missing key.
  EXPECT_EQ(Tool({"list", "Software"}).Out, "key\tTelvaris\n");  // nothing made by the reads

  // A read of a store that does not exist answers "not found" and makes no file.
  const std::string absent = FFolder + "/absent/store.db";
  EXPECT_EQ(Tool({"--store", absent, "get", LPRKey, "LoginSeparator"}).Exit, RegistryExitCodes::NotFound);
  // The --store option is accepted after the command as well as before it.
  EXPECT_EQ(Tool({"list", LPRKey, "--store", absent}).Exit, RegistryExitCodes::NotFound);
  // Not even the parent folder of the absent store was created.
  EXPECT_FALSE(std::filesystem::exists(FFolder + "/absent"));

  // --store names another file: the service's store does not see what is written there.
  const std::string other = FFolder + "/other.db";
  ASSERT_EQ(Tool({"--store", other, "set", LPRKey, "LoginSeparator", "zz"}).Exit, RegistryExitCodes::Ok);
  EXPECT_EQ(Tool({"--store", other, "get", LPRKey, "LoginSeparator"}).Out, "zz\n");
  // The default store still holds its own value, untouched by the write to the other file.
  EXPECT_EQ(Tool({"get", LPRKey, "LoginSeparator"}).Out, "s3cr3t-separator\n");
}

TEST_F(RegistryTool, BadInputIsRefusedAndChangesNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Every row must exit Usage with the message in Err; rows cover missing commands and arguments,
  // unknown types and options, integers outside the 32-bit range or with a trailing space, binary
  // of odd length or with non-hex letters, --type outside set, empty or rooted key parts, empty
  // names and text that is not UTF-8.
  const Case cases[] = {
      {{}, "no command"},
      {{"frobnicate", LPRKey}, "unknown command \"frobnicate\""},
      {{"get", LPRKey}, "get takes KEY NAME ("},
      {{"set", LPRKey, "Name"}, "set takes KEY NAME VALUE ("},
      {{"list", LPRKey, "Name"}, "list takes KEY ("},
      {{"set", LPRKey, "Name", "1", "--type", "float"}, "unknown type \"float\""},
      {{"set", LPRKey, "Name", "twelve", "--type", "integer"}, "not an integer"},
      {{"set", LPRKey, "Name", "4294967296", "--type", "integer"}, "not an integer"},
      {{"set", LPRKey, "Name", "-2147483649", "--type", "integer"}, "not an integer"},
      {{"set", LPRKey, "Name", "12 ", "--type", "integer"}, "not an integer"},
      {{"set", LPRKey, "Name", "abc", "--type", "binary"}, "not binary data"},
      {{"set", LPRKey, "Name", "zz", "--type", "binary"}, "not binary data"},
      {{"get", LPRKey, "Name", "--type", "string"}, "--type goes with set only"},
      {{"set", "Software\\\\Telvaris", "Name", "x"}, "has an empty part"},
      {{"set", "\\Software\\Telvaris", "Name", "x"}, "has an empty part"},
      {{"set", "Software\\Telvaris\\", "Name", "x"}, "has an empty part"},
      {{"set", "", "Name", "x"}, "the key is empty"},
      {{"set", "HKEY_LOCAL_MACHINE\\Software", "Name", "x"}, "without its root"},
      {{"set", "hklm\\Software", "Name", "x"}, "without its root"},
      {{"set", LPRKey, "", "x"}, "the value name is empty"},
      {{"set", LPRKey, "Name", "\xff\xfe"}, "not UTF-8"},
      {{"set", "Software\\\xc0\xaf", "Name", "x"}, "not UTF-8"},
      {{"set", LPRKey, "Name", "x", "--store"}, "--store needs a value"},
      {{"set", LPRKey, "Name", "x", "--force"}, "unknown option --force"},
  };
  for (const Case& c : cases) {
    const TToolResult r = Tool(c.args);
    EXPECT_EQ(r.Exit, RegistryExitCodes::Usage) << c.message;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
  // The machine store file still does not exist, so each usage error was refused before the store
  // was opened.
  EXPECT_FALSE(std::filesystem::exists(MachineFile()));  // nothing was even opened

  // A change the store refuses part way leaves nothing behind: not the keys it would have made.
  RefuseValue("Refused");
  const TToolResult refused = Tool({"set", "Software\\Fresh\\Deep", "Refused", "x"});
  EXPECT_EQ(refused.Exit, RegistryExitCodes::StoreFailed);
  EXPECT_NE(refused.Err.find("nothing was changed"), std::string::npos) << refused.Err;
  EXPECT_EQ(Tool({"list", "Software\\Fresh"}).Exit, RegistryExitCodes::NotFound);
}

TEST_F(RegistryTool, TheProgramAnswersBadInputWithExitTwo) {
  const std::string program = std::string(ROAMLENS_BIN_DIR) + "/roamlens-registry";
  const std::string errFile = FFolder + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error is opened onto errFile before it starts, so its message can be read
  // back once it has exited.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {program, "set", LPRKey, "Name", "x", "--type", "float"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0) << program;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // A usage error makes the built program exit with status 2 and print its message prefixed by the
  // program name, listing the accepted types.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream err(errFile);
  const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "roamlens-registry: unknown type \"float\" (string, integer or binary)\n");
}

TEST_F(RegistryTool, SetsBesideAnotherProcessWritingTheSameStore) {
  // The other process holds the store open and writes in transactions of several values, as the
  // service does; both sides write at once, and every value of both lands.
  constexpr int Rounds = 40;
  constexpr int PerTransaction = 5;
  // Creates the machine store file so the child can open it before the gate opens.
  ASSERT_EQ(Tool({"set", "Software\\Tool", "Start", "1"}).Exit, RegistryExitCodes::Ok);  // the file exists
  // The child opens the store and then blocks on the gate until the parent writes one byte, so
  // both sides start writing at about the same moment.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child, each failing step exits with its own code from 10 to 13; _exit skips the atexit
  // handlers and stdio flushing of the copied test process.
  if (child == 0) {
    close(gate[1]);
    const auto store = TRegistryStore::Open(MachineFile());
    char go = 0;
    if (!store || read(gate[0], &go, 1) != 1) _exit(10);
    for (int round = 0; round < Rounds; ++round) {
      // Each round opens a transaction, writes five DWORD values and commits; round 3, for
      // example, writes V15 to V19, so names never repeat across rounds.
      TRegistryTransaction change(*store);
      const auto key = store->OpenKey("Software\\Service", true);
      if (!change.Active() || !key) _exit(11);
      for (int i = 0; i < PerTransaction; ++i)
        if (!key->WriteDWord("V" + std::to_string(round * PerTransaction + i), static_cast<uint32_t>(round))) _exit(12);
      if (!change.Commit()) _exit(13);
    }
    _exit(0);
  }
  close(gate[0]);
  ASSERT_EQ(write(gate[1], "g", 1), 1);
  close(gate[1]);
  // The parent's 40 sets run while the child is writing, and any one that fails is counted.
  int failures = 0;
  for (int i = 0; i < Rounds; ++i)
    if (Tool({"set", "Software\\Tool", "T" + std::to_string(i), std::to_string(i)}).Exit != RegistryExitCodes::Ok)
      ++failures;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failures, 0);

  const auto store = TRegistryStore::Open(MachineFile());
  ASSERT_NE(store, nullptr);
  const auto service = store->OpenKey("Software\\Service", false);
  const auto tool = store->OpenKey("Software\\Tool", false);
  ASSERT_NE(service, nullptr);
  ASSERT_NE(tool, nullptr);
  // 40 rounds of 5 give 200 service values; the tool key holds Start plus T0 to T39, 41 values,
  // each read back with its own text.
  EXPECT_EQ(service->GetValueNames().size(), static_cast<size_t>(Rounds * PerTransaction));
  EXPECT_EQ(tool->GetValueNames().size(), static_cast<size_t>(Rounds + 1));
  for (int i = 0; i < Rounds; ++i) EXPECT_EQ(tool->ReadString("T" + std::to_string(i)), std::to_string(i));
}

TEST_F(RegistryTool, TheClientsReadWhatTheToolSets) {
  // The service's own readers, on the service's default store: the key and name written in another
  // letter case than the readers use.
  struct Case {
    const char* key;
    std::function<std::string()> read;
  };
  // Each key is written in a letter case the readers do not use, and each reader returns an empty
  // string before the set.
  const Case cases[] = {
      {"software\\telvaris\\drivers\\lpr", [] { return ReadLPRLoginSeparator(); }},
      {"SOFTWARE\\TELVARIS\\DRIVERS\\ANALYTICS", [] { return ReadAnalyticsLoginSeparator(); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(), "") << c.key;
    ASSERT_EQ(Tool({"set", c.key, "loginseparator", "#|"}).Exit, RegistryExitCodes::Ok);
    EXPECT_EQ(c.read(), "#|") << c.key;
  }

  // A thread count read at start-up, as an integer.
  const int32_t before = TelvarisLPRDriverThreads.load();
  ASSERT_EQ(Tool({"set", LPRKey, "TelvarisLPRDriverThreads", "9", "--type", "integer"}).Exit, RegistryExitCodes::Ok);
  LoadLPRDriverSettings();
  EXPECT_EQ(TelvarisLPRDriverThreads.load(), 9);
  TelvarisLPRDriverThreads = before;
}

}  // namespace
}  // namespace roamlens
