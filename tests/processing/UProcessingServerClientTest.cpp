#include "UProcessingServerClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roamlens {
namespace {

TEST(LoginSeparator, OnlyTwoCharactersAreUsable) {
  const struct {
    const char* value;
    bool valid;
  } cases[] = {
      {"", false},   {"=", false},          {"=+", true},
      {"=+-", false}, {"\xC2\xA7|", true},  // two characters in three bytes
      {"\xF0\x9F\x94\x91", true},           // one character beyond the basic plane counts twice, as the servers count
  };
  for (const auto& c : cases) EXPECT_EQ(ValidLoginSeparator(c.value), c.valid) << c.value;
}

class TCommandA : public TCommCommand {
  ROAMLENS_COMMAND(TCommandA, TCommCommand, Value)
  int32_t Value = 0;
};
class TCommandB : public TCommCommand {
  ROAMLENS_COMMAND(TCommandB, TCommCommand, Value)
  int32_t Value = 0;
};
// Derives from a handled class and is a command of its own: it is not taken for its base.
class TCommandADerived : public TCommandA {
  ROAMLENS_COMMAND(TCommandADerived, TCommandA, Extra)
  int32_t Extra = 0;
};

struct TTableBase {
  std::vector<std::string> Seen;
  void BaseA(const TCommandA& Command) { Seen.push_back("base A " + std::to_string(Command.Value)); }
};
struct TTableClient : TTableBase {
  void OwnB(const TCommandB& Command) { Seen.push_back("own B " + std::to_string(Command.Value)); }
};

TEST(ProcessingCommandTable, EachClassFindsItsOwnHandlerAndNoOther) {
  TProcessingCommandTable<TTableClient> table;
  table.On<TCommandA>(&TTableBase::BaseA).On<TCommandB>(&TTableClient::OwnB);
  EXPECT_EQ(table.Count(), 2u);

  TTableClient client;
  TCommandA a;
  a.Value = 1;
  TCommandB b;
  b.Value = 2;
  TCommandADerived derived;
  EXPECT_TRUE(table.Dispatch(client, a));
  EXPECT_TRUE(table.Dispatch(client, b));
  EXPECT_FALSE(table.Dispatch(client, derived));
  EXPECT_EQ(client.Seen, (std::vector<std::string>{"base A 1", "own B 2"}));

  // A later entry for a class replaces the earlier one.
  table.On<TCommandA>([](TTableClient& Client, const TCommandA& Command) {
    Client.Seen.push_back("lambda A " + std::to_string(Command.Value));
  });
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_TRUE(table.Dispatch(client, a));
  EXPECT_EQ(client.Seen.back(), "lambda A 1");
}

}  // namespace
}  // namespace roamlens
