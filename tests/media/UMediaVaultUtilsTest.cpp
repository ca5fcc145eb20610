/*
 * Tests how vault recording file names are read into a date, a half-hour slot, a stream and a
 * rollback id, and how start-up installs that reader into the file layer. A name that cannot be
 * read gives a cleared record: type -1, both times -1 and both ids 0.
 */
#include "UMediaVaultUtils.h"

#include <gtest/gtest.h>

#include "UFuncoes.h"
#include "ULibrary.h"

namespace roamlens {
namespace {

TEST(MediaVault, FileNamesGiveTheirRecordingOrTheClearedRecord) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t year, month, day;
    double slotStart;  // fraction of a day
    int32_t stream, rollback;
  };
  // Slot n of a day starts at (n−1)/48 of it, so slot 48 starts at 47/48 and slot 2 at 1/48. A
  // six-digit date is read with the century added, an upper-case extension and a leading path are
  // accepted, and a missing stream or rollback reads as 0. Slot 0, slot 49, an impossible date, an
  // unknown extension and extra dots are refused.
  const Case cases[] = {
      {"20240131_48_3_1.qix", 0, 2024, 1, 31, 47.0 / 48, 3, 1},
      {"/vault/cam/240131_1_7_0.QAR", 1, 2024, 1, 31, 0.0, 7, 0},
      {"20240131_2.qix", 0, 2024, 1, 31, 1.0 / 48, 0, 0},
      {"20240131_49_3_1.qix", -1, 0, 0, 0, 0, 0, 0},
      {"20240231_1_3_1.qix", -1, 0, 0, 0, 0, 0, 0},
      {"20240131_2_3_1.tmp", -1, 0, 0, 0, 0, 0, 0},
      {"a.b.20240131_1_1_1.qix", -1, 0, 0, 0, 0, 0, 0},
      {"20240131_0_3_1.qix", -1, 0, 0, 0, 0, 0, 0},
      {"qix", -1, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTVSFileMediaVaultInfo info = TMediaVaultFilenameUtils::ReadFileMediaVaultInfo(c.name);
    EXPECT_EQ(info.FileType, c.type);
    // A refused name has to clear every field, not only the type.
    if (c.type < 0) {
      EXPECT_EQ(info.FileDate, TDateTime(-1.0));
      EXPECT_EQ(info.FileTime, TDateTime(-1.0));
      EXPECT_EQ(info.StreamID, 0);
      EXPECT_EQ(info.RollbackID, 0);
      continue;
    }
    EXPECT_EQ(info.FileDate, *EncodeDate(c.year, c.month, c.day));
    // The slot start is a fraction of a day, so it is compared as a double.
    EXPECT_DOUBLE_EQ(info.FileTime.Value(), c.slotStart);
    EXPECT_EQ(info.StreamID, c.stream);
    EXPECT_EQ(info.RollbackID, c.rollback);
  }
}

// The file layer knows nothing of the vault until the start-up installs the reader; a read straight
// through the reader before then is as good as after.
TEST(MediaVault, TheStartUpInstallsTheReaderInTheFileLayer) {
  // Before start-up the file layer has no reader, and its lookup returns a refused record even for
  // a valid name.
  EXPECT_EQ(GetMediaVaultInfoFunction(), nullptr);
  EXPECT_EQ(ReadMediaVaultInfo("20240131_48_3_1.qix").FileType, -1);
  const TTVSFileMediaVaultInfo before = TMediaVaultFilenameUtils::ReadFileMediaVaultInfo("20240131_48_3_1.qix");
  EXPECT_DOUBLE_EQ(before.FileTime.Value(), 47.0 / 48);

  // Registration alone installs nothing; the reader is put in place when the registered
  // initialization procedures run.
  RegisterMediaVaultStartup();
  CallLibraryInitializationProcedures();
  EXPECT_EQ(GetMediaVaultInfoFunction(), &TMediaVaultFilenameUtils::ReadFileMediaVaultInfo);
  const TTVSFileMediaVaultInfo after = ReadMediaVaultInfo("20240131_48_3_1.qix");
  EXPECT_EQ(after.FileType, 0);
  EXPECT_EQ(after.FileTime, before.FileTime);
  // Removes the reader again so the file layer goes back to the state checked at the start of this
  // test.
  SetMediaVaultInfoFunction(nullptr);
}

}  // namespace
}  // namespace roamlens
