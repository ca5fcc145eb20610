/*
 * Checks that record serialization stores a TSafeString field in packed encrypted form, while a
 * command's parameters carry it as plain text. Loading accepts both packed and plain input and
 * gives back the original text.
 */
#include "USafeStringField.h"

#include <gtest/gtest.h>

#include "UCommunicationLibrary.h"

namespace roamlens {
namespace {

struct TCredentials {
  std::string User;
  TSafeString Password;
  ROAMLENS_FIELDS(User, Password)
};

class TTestCredentialsCommand : public TCommCommand {
  ROAMLENS_COMMAND(TTestCredentialsCommand, TCommCommand, Password)
  TSafeString Password;
};

TEST(SafeStringField, RecordsCarryTheEncryptedValueAndObjectsThePlainText) {
  TCredentials c;
  c.User = "admin";
  c.Password.SetText("s3cret");
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(c, p));
  // The parameter holds the packed form, and the plain text appears nowhere in it.
  const std::string stored = p.ReadStringParam("Password");
  EXPECT_TRUE(TSimpleConfigCrypt::IsValueEncryted(stored));
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);

  TCredentials back;
  ASSERT_TRUE(TRecordSerialization::LoadRecordParams(back, p));
  EXPECT_EQ(back.Password.Text(), "s3cret");
  EXPECT_EQ(back.Password, c.Password);  // held scrambled again

  TCommParams plain;
  // A plain value, as a user would type it, loads without needing the packed form.
  plain.CreateStringParam("Password", "typed");
  ASSERT_TRUE(TRecordSerialization::LoadRecordParams(back, plain));
  EXPECT_EQ(back.Password.Text(), "typed");

  TTestCredentialsCommand command;
  command.Password.SetText("s3cret");
  // Unlike record parameters, command parameters carry the plain text, and a receiving command
  // loads it back.
  EXPECT_EQ(command.GetParams().ReadStringParam("Password"), "s3cret");
  TTestCredentialsCommand received;
  ASSERT_TRUE(received.LoadParams(command.GetParams()));
  EXPECT_EQ(received.Password.Text(), "s3cret");
}

}  // namespace
}  // namespace roamlens
