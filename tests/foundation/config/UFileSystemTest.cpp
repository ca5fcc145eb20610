/*
 * Checks file helpers inside a fresh temporary folder per test: a file handle opened by mode with
 * reads, writes and seeks, whole-file read and write with their permission and symlink rules, the
 * temp folder taken from TEMP, a directory cache file of fixed-size records closed by an MD5
 * digest, a stream reading a caller's memory in place, and the clearing of a media info record.
 */
#include "UFileSystem.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ULibraryLoader.h"
#include "UMemoryReferenceStream.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
protected:
  // Declared before FFolder, so the folder exists before FFolder binds to its path.
  const testkit::TTemporaryFolder FTemporary{"files"};
  const std::string& FFolder = FTemporary.Path();
};

TEST_F(FileSystemTest, HandleReadsWritesAndSeeks) {
  const std::string file = FFolder + "/data.bin";
  try {
    // The name carries spaces on both sides, yet the error names the bare path, so the handle
    // trims the name before opening.
    TTVSFileHandle missing("  " + file + " ", fmOpenRead | fmShareDenyNone);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Error while opening the file " + file);
  }
  EXPECT_EQ(OpenFileHandle(file, fmOpenWrite | fmShareDenyNone), nullptr);  // writing never creates
  ASSERT_TRUE(CreateEmptyFile(file));

  auto handle = OpenFileHandle(file, fmOpenReadWrite | fmShareDenyNone);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->FileName(), "data.bin");
  const char text[] = "0123456789";
  // A zero-length write returns -1 and writes nothing, even with the throwing flag set.
  EXPECT_EQ(handle->Write(text, 0, true), -1);
  EXPECT_EQ(handle->Size(), 0);
  EXPECT_EQ(handle->Write(text, 10, true), 10);
  EXPECT_EQ(handle->Size(), 10);
  // From the end of a 10-byte file, -4 lands at 6.
  EXPECT_EQ(handle->Seek(-4, TTVSFileHandleOrigin::foEnd), 6);
  char buffer[8] = {};
  // Only four bytes remain; with the flag false a short read returns the count instead of
  // throwing.
  EXPECT_EQ(handle->Read(buffer, 8, false), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(handle->Pos(), 10);
  EXPECT_EQ(handle->Seek(2, TTVSFileHandleOrigin::foBegin), 2);
  EXPECT_EQ(handle->Seek(3, TTVSFileHandleOrigin::foCurrent), 5);
  // From position 5 only five bytes remain, fewer than 8, so with the flag true the short read
  // throws EReadError.
  EXPECT_THROW(handle->Read(buffer, 8, true), EReadError);

  auto readOnly = OpenFileHandle(file, fmOpenRead | fmShareDenyNone);
  ASSERT_NE(readOnly, nullptr);
  // A read-only handle refuses writes: -1 without the flag, EWriteError with it.
  EXPECT_EQ(readOnly->Write(text, 1, false), -1);
  EXPECT_THROW(readOnly->Write(text, 1, true), EWriteError);
}

TEST_F(FileSystemTest, WholeFileHelpers) {
  TBytes data{1, 2, 3};
  EXPECT_FALSE(ReadFileToBytes(FFolder + "/missing", data));
  EXPECT_FALSE(ReadFileToBytes(FFolder, data));  // a folder is no file
  // Failed reads leave the caller's vector untouched.
  EXPECT_EQ(data, (TBytes{1, 2, 3}));

  const std::string file = FFolder + "/a/b/secret.pem";
  // Missing parent folders are created with mode 0700 and the file itself with mode 0600.
  ASSERT_TRUE(WriteBytesToFile(file, {'k', 'e', 'y'}));
  struct stat st {};
  ASSERT_EQ(stat((FFolder + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(ReadFileToBytes(file, data));
  EXPECT_EQ(data, (TBytes{'k', 'e', 'y'}));

  // An empty write gives an empty file that reads back as empty data.
  ASSERT_TRUE(WriteBytesToFile(file, {}));
  ASSERT_TRUE(ReadFileToBytes(file, data));
  EXPECT_TRUE(data.empty());

  // A read-only file stays as it is.
  ASSERT_TRUE(WriteBytesToFile(file, {'o', 'l', 'd'}));
  ASSERT_EQ(chmod(file.c_str(), 0400), 0);
  EXPECT_FALSE(WriteBytesToFile(file, {'n', 'e', 'w'}));
  ASSERT_TRUE(ReadFileToBytes(file, data));
  EXPECT_EQ(data, (TBytes{'o', 'l', 'd'}));

  // A link left where the file goes is replaced, and its target is not written through it.
  const std::string target = FFolder + "/target";
  const std::string link = FFolder + "/link";
  std::ofstream(target) << "target";
  fs::create_symlink(target, link);
  // The link itself is replaced by a regular file; its target keeps its six bytes.
  ASSERT_TRUE(WriteBytesToFile(link, {'x'}));
  EXPECT_FALSE(fs::is_symlink(link));
  ASSERT_TRUE(ReadFileToBytes(target, data));
  EXPECT_EQ(data.size(), 6u);

  EXPECT_TRUE(FileExistsEx(target));
  EXPECT_FALSE(FileExistsEx(FFolder));
  EXPECT_TRUE(DeleteFileEx(target));
  EXPECT_FALSE(DeleteFileEx(target));
  EXPECT_TRUE(ForceDirectoriesEx(FFolder + "/x/y/z/"));
  EXPECT_TRUE(fs::is_directory(FFolder + "/x/y/z"));
  // The link path is a regular file by now, so a folder below it cannot be created.
  EXPECT_FALSE(ForceDirectoriesEx(link + "/below-a-file"));
}

TEST_F(FileSystemTest, TempFolderFollowsTemp) {
  const char* before = std::getenv("TEMP");
  const std::string saved = before ? before : "";
  struct Case {
    const char* temp;
    std::string expected;
  };
  // With or without a trailing slash TEMP gives the same subfolder; without TEMP the folder falls
  // back to Temp below the program folder.
  const Case cases[] = {{"/var/tmp/", "/var/tmp/Telvaris/"}, {"/var/tmp", "/var/tmp/Telvaris/"}, {nullptr, GetModuleDirectory() + "Temp/"}};
  for (const auto& c : cases) {
    if (c.temp)
      setenv("TEMP", c.temp, 1);
    else
      unsetenv("TEMP");
    EXPECT_EQ(GetTempFolder(), c.expected);
  }
  // Restored only when TEMP had a non-empty value; otherwise it stays unset after the last case.
  if (!saved.empty()) setenv("TEMP", saved.c_str(), 1);
}

TEST_F(FileSystemTest, DirectoryCacheFile) {
  TBytes data;
  ASSERT_TRUE(WriteDirectoryCacheFile(FFolder, "dir.cache"));
  ASSERT_TRUE(ReadFileToBytes(FFolder + "/dir.cache", data));
  // An empty folder gives 21 bytes: a 5-byte header and the 16-byte MD5 of that header.
  ASSERT_EQ(data.size(), 21u);
  EXPECT_EQ(TBytes(data.begin(), data.begin() + 5), (TBytes{1, 0, 0, 0, 0}));
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ASSERT_EQ(EVP_Digest(data.data(), 5, digest, &size, EVP_md5(), nullptr), 1);
  EXPECT_EQ(TBytes(data.begin() + 5, data.end()), TBytes(digest, digest + 16));

  const std::string longName(70, 'n');
  std::ofstream(FFolder + "/b.txt") << "12345";
  std::ofstream(FFolder + "/" + longName) << "";
  fs::create_directory(FFolder + "/subfolder");
  ASSERT_EQ(chmod((FFolder + "/b.txt").c_str(), 0444), 0);
  ASSERT_TRUE(WriteDirectoryCacheFile(FFolder + "/", "dir.cache"));
  ASSERT_TRUE(ReadFileToBytes(FFolder + "/dir.cache", data));
  // Only b.txt and the long name get records, 85 bytes each; neither the subfolder nor the earlier
  // cache file does, and byte 1 of the header holds 2.
  ASSERT_EQ(data.size(), 5u + 2 * 85 + 16);
  EXPECT_EQ(data[1], 2);
  const uint8_t* first = data.data() + 5;
  // Byte 0 holds the name length, the name starts at byte 1 and is zero-padded, byte 65 holds the
  // attributes and byte 69 the size.
  EXPECT_EQ(first[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 1), 5), "b.txt");
  EXPECT_EQ(first[6], 0);
  EXPECT_EQ(first[65], faArchive | faReadOnly);
  EXPECT_EQ(first[69], 5);
  double modified = 0;
  // Bytes 77 to 84 hold the modification time as a double in TDateTime days, checked to within an
  // hour of now.
  std::memcpy(&modified, first + 77, 8);
  EXPECT_NEAR(modified, TDateTime::Now().Value(), 1.0 / 24);
  const uint8_t* second = first + 85;
  // The length byte keeps the full 70, but only 64 name bytes are stored.
  EXPECT_EQ(second[0], 70);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 1), 64), std::string(64, 'n'));
  // The trailing digest covers everything before it, records included.
  ASSERT_EQ(EVP_Digest(data.data(), data.size() - 16, digest, &size, EVP_md5(), nullptr), 1);
  EXPECT_EQ(TBytes(data.end() - 16, data.end()), TBytes(digest, digest + 16));

  EXPECT_FALSE(WriteDirectoryCacheFile(FFolder + "/missing", "dir.cache"));
}

TEST(MemoryReferenceStream, ReadsTheCallersBlockInPlace) {
  const char block[] = "abcdef";
  TMemoryReferenceStream stream(block, 6);
  // The stream reads the caller's block directly, so Memory returns the caller's own address.
  EXPECT_EQ(stream.Memory(), reinterpret_cast<const uint8_t*>(block));
  char out[8] = {};
  EXPECT_EQ(stream.Read(out, 4), 4);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(stream.Read(out, 4), 2);
  EXPECT_EQ(stream.Read(out, 4), 0);
  EXPECT_EQ(stream.Seek(-2, TSeekOrigin::soEnd), 4);
  // Seeks clamp to the range 0 to size, even for offsets at the ends of the 64-bit range.
  EXPECT_EQ(stream.Seek(INT64_MAX, TSeekOrigin::soCurrent), 6);
  EXPECT_EQ(stream.Seek(INT64_MIN, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(stream.Read(out, -1), 0);
  // SetData points the stream at another part of the block; the next read yields "cd".
  stream.SetData(block + 2, 2);
  EXPECT_EQ(stream.Size(), 2);
  EXPECT_EQ(stream.Read(out, 8), 2);
  EXPECT_EQ(std::string(out, 2), "cd");
}

TEST(MediaVaultInfo, ClearSetsTheEmptyMarkers) {
  // Clear sets the type and both dates to -1 and the two IDs to 0.
  TTVSFileMediaVaultInfo info{3, TDateTime(1.0), TDateTime(2.0), 4, 5};
  info.Clear();
  EXPECT_EQ(info.FileType, -1);
  EXPECT_EQ(info.FileDate.Value(), -1.0);
  EXPECT_EQ(info.FileTime.Value(), -1.0);
  EXPECT_EQ(info.StreamID, 0);
  EXPECT_EQ(info.RollbackID, 0);
}

}  // namespace
}  // namespace roamlens
