/*
 * Pins the version banner and version number text of this build, and the build-kind label, where a
 * final build drops its number.
 */
#include "UVersion.h"

#include <gtest/gtest.h>

namespace roamlens {
namespace {

TEST(Version, TextsOfThisBuild) {
  EXPECT_EQ(GetVersionBanner(), "TELVARIS 7.4.2 Final");
  EXPECT_EQ(GetVersionBanner().size(), 20u);
  EXPECT_EQ(GetVersionNumberText(), "7.4.2.0");
}

TEST(Version, BuildKindTexts) {
  EXPECT_EQ(GetBuildKindText(TBuildKind::bkBeta, 3), "Beta 3");
  EXPECT_EQ(GetBuildKindText(TBuildKind::bkDev, 12), "Dev 12");
  EXPECT_EQ(GetBuildKindText(TBuildKind::bkFinal, 7), "Final");
}

}  // namespace
}  // namespace roamlens
