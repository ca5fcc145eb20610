#pragma once
// The session replies of both processing-server families record whether their two codes
// ("ResponseCode", "SessionErrorCode") named a member when loaded: one table of cases per family,
// checked the same way.

#include <gtest/gtest.h>

#include <vector>

#include "UCommandTestKit.h"

namespace roamlens::testkit {

struct TReplyCodeCase {
  const char* name;
  const char* created;  // the create reply's "ResponseCode"; nullptr: left out
  const char* input;    // the input reply's
  const char* error;    // "SessionErrorCode" of both
  bool valid;           // both named a member
};

inline TBytes SessionReplyBlock(const char* Response, const char* Error) {
  TBlockBuilder builder;
  builder.String("Name", "cam-1");
  if (Response) builder.String("ResponseCode", Response);
  if (Error) builder.String("SessionErrorCode", Error);
  return builder.Block();
}

// Each case loads into replies that last held a valid pair (CreateOK or InputOK, with ErrorOK), so
// that nothing is left over from an earlier case. A case that is not valid names, where it names a
// member at all, the success one: such a reply then reads as a success in every field, which is why
// CodesValid must tell it apart.
template <class TCreate, class TInput>
void CheckReplyCodeValidity(const std::vector<TReplyCodeCase>& Cases, const char* CreateOK, const char* InputOK,
                            const char* ErrorOK) {
  TCreate created;
  TInput input;
  EXPECT_TRUE(created.CodesValid);
  EXPECT_TRUE(input.CodesValid);
  for (const TReplyCodeCase& c : Cases) {
    SCOPED_TRACE(c.name);
    TCommParams good, params, goodInput, inputParams;
    ASSERT_TRUE(good.Deserialize(SessionReplyBlock(CreateOK, ErrorOK)));
    ASSERT_TRUE(goodInput.Deserialize(SessionReplyBlock(InputOK, ErrorOK)));
    ASSERT_TRUE(params.Deserialize(SessionReplyBlock(c.created, c.error)));
    ASSERT_TRUE(inputParams.Deserialize(SessionReplyBlock(c.input, c.error)));
    const auto check = [&](auto& Reply, TCommParams& Good, TCommParams& Params) {
      ASSERT_TRUE(Reply.LoadParams(Good));
      ASSERT_TRUE(Reply.CodesValid);
      Reply.LoadParams(Params);
      EXPECT_EQ(Reply.CodesValid, c.valid);
      if (!c.valid) {
        EXPECT_EQ(Reply.ResponseCode, decltype(Reply.ResponseCode){});
        EXPECT_EQ(Reply.SessionErrorCode, decltype(Reply.SessionErrorCode){});
      }
    };
    check(created, good, params);
    check(input, goodInput, inputParams);
  }
}

}  // namespace roamlens::testkit
