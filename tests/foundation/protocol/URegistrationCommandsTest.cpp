/*
 * Tests TCommCommandRegistrationResult and the object list commands. A result reply that overrides
 * SaveParams and LoadParams writes RegistrationError through SaveRegistrationResult as an integer
 * ordinal, while one left in the default field layout writes the member's name as a string; each
 * reads its own form back. The list commands carry a whole list as one bytes parameter holding its
 * serialized form.
 */
#include "URegistrationCommands.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

// A reply with its own layout, as the object replies of the system have.
class TTestObjectReply : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TTestObjectReply, TCommCommandRegistrationResult, Data)
  std::string Data;

  // Data is written first, then the registration result after it.
  bool SaveParams(TCommParams& Params) const override {
    Params.CreateStringParam("Data", Data);
    return SaveRegistrationResult(Params);
  }
  bool LoadParams(TCommParams& Params) override {
    // The result is read first, and a reply whose result cannot be read fails before Data is
    // touched.
    if (!LoadRegistrationResult(Params)) return false;
    Data = Params.ReadStringParam("Data", true);
    return true;
  }
};

// A bare reply: the inherited field only, in the default layout.
class TTestBareReply : public TCommCommandRegistrationResult {
  ROAMLENS_COMMAND(TTestBareReply, TCommCommandRegistrationResult)
};

TEST(RegistrationResult, OwnLayoutsSendTheOrdinalAndTheDefaultLayoutTheName) {
  TTestObjectReply own;
  own.RegistrationError = reObjectNotFound;
  TCommParams& ownParams = own.GetParams();
  EXPECT_EQ(ownParams.ParamType("RegistrationError"), ptInteger);
  // reObjectNotFound travels as its ordinal, 2.
  EXPECT_EQ(ownParams.ReadIntegerParam("RegistrationError"), 2);

  TTestBareReply bare;
  bare.RegistrationError = reObjectNotFound;
  TCommParams& bareParams = bare.GetParams();
  // The default layout sends the enum member's name instead.
  EXPECT_EQ(bareParams.ReadStringParam("RegistrationError"), "reObjectNotFound");

  TTestBareReply bareBack;
  ASSERT_TRUE(bareBack.LoadParams(bareParams));
  EXPECT_EQ(bareBack.RegistrationError, reObjectNotFound);
  TTestObjectReply ownBack;
  ASSERT_TRUE(ownBack.LoadParams(ownParams));
  EXPECT_EQ(ownBack.RegistrationError, reObjectNotFound);
}

TEST(RegistrationResult, UnreadableResultsLeaveTheFieldUnchanged) {
  struct Case {
    const char* what;
    void (*fill)(TCommParams&);
  };
  // Each form makes LoadRegistrationResult return false with the field still reErrorSavingObject:
  // the string form is not read by it, and ordinals outside 0 to 10 are refused.
  const Case cases[] = {
      {"missing", [](TCommParams&) {}},
      {"string form", [](TCommParams& p) { p.CreateStringParam("RegistrationError", "reNoRights"); }},
      {"negative", [](TCommParams& p) { p.CreateIntegerParam("RegistrationError", -1); }},
      {"beyond the last member", [](TCommParams& p) { p.CreateIntegerParam("RegistrationError", 11); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCommParams p;
    c.fill(p);
    TCommCommandRegistrationResult result;
    result.RegistrationError = reErrorSavingObject;
    EXPECT_FALSE(result.LoadRegistrationResult(p));
    EXPECT_EQ(result.RegistrationError, reErrorSavingObject);
  }
  TCommParams last;
  // 10 is the highest accepted ordinal, reNoRights, and the parameter name matches in any case.
  last.CreateIntegerParam("registrationerror", 10);
  TCommCommandRegistrationResult result;
  EXPECT_TRUE(result.LoadRegistrationResult(last));
  EXPECT_EQ(result.RegistrationError, reNoRights);
}

TEST(ObjectListCommands, ListsTravelAsOneBytesParameter) {
  TCommCommandObjectDescriptionList command;
  TSerializableObjectDescriptionListRecord record;
  command.List.Add(record.SetData(TTUID(), "phone", "lobby", {}));
  TCommParams& params = command.GetParams();
  ASSERT_EQ(params.Count(), 1u);
  // The single parameter holds exactly the bytes List.Serialize produces.
  EXPECT_EQ(params.ReadBytesParam("List"), command.List.Serialize());

  TCommCommandObjectDescriptionList received;
  ASSERT_TRUE(received.LoadParams(params));
  ASSERT_EQ(received.List.Count(), 1);
  EXPECT_EQ(received.List[0].Name, "phone");
  EXPECT_EQ(received.List[0].Description, "lobby");

  TCommParams empty;
  // Without a List parameter loading still succeeds and the earlier entry is dropped, leaving the
  // list empty.
  EXPECT_TRUE(received.LoadParams(empty));
  EXPECT_EQ(received.List.Count(), 0);

  // A list held by a command of the default layout travels the same way.
  class TStatusHolder : public TCommCommand {
  public:
    // A plain command writing and reading the list under the name List, the parameter
    // TCommCommandObjectStatusList reads.
    TSerializableObjectStatusList List;
    void WriteFields(TFieldWriter& w) const override { w("List", List); }
    void ReadFields(TFieldReader& r) override { r("List", List); }
  } holder;
  // The fourth string is the Status checked below.
  holder.List.Add({"n", "d", "a", "s"});
  TCommCommandObjectStatusList statusCommand;
  ASSERT_TRUE(statusCommand.LoadParams(holder.GetParams()));
  ASSERT_EQ(statusCommand.List.Count(), 1);
  EXPECT_EQ(statusCommand.List[0].Status, "s");
}

}  // namespace
}  // namespace roamlens
