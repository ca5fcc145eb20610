#pragma once
// The system's small file layer: a file handle with 64-bit positions, whole-file helpers that
// never raise, the product's temporary folder, the media vault's file records and the writer of
// a directory's cache file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UBaseTypes.h"
#include "UExceptions.h"

namespace roamlens {

ROAMLENS_DECLARE_EXCEPTION(EFOpenError, Exception);
ROAMLENS_DECLARE_EXCEPTION(EReadError, Exception);
ROAMLENS_DECLARE_EXCEPTION(EWriteError, Exception);

// Open-mode flags: an access mode in the low bits plus a sharing mode (sharing is not enforced
// here). The system opens with 64 (read), 65 (write) and 66 (read-write).
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareDenyNone = 0x0040;

// File attribute bits of the directory cache records.
constexpr int32_t faReadOnly = 0x01;
constexpr int32_t faHidden = 0x02;
constexpr int32_t faDirectory = 0x10;
constexpr int32_t faArchive = 0x20;

enum class TTVSFileHandleOrigin { foBegin, foCurrent, foEnd };

// An open file addressed by path. Opening for writing never creates the file.
class TTVSFileHandle {
public:
  // Raises EFOpenError "Error while opening the file <path>" when the file cannot be opened.
  TTVSFileHandle(std::string_view fileFullPath, uint32_t flags);
  ~TTVSFileHandle();
  TTVSFileHandle(const TTVSFileHandle&) = delete;
  TTVSFileHandle& operator=(const TTVSFileHandle&) = delete;

  const std::string& FileName() const { return FFileName; }
  const std::string& FullPath() const { return FFullPath; }

  // The new position, or -1.
  int64_t Seek(int64_t offset, TTVSFileHandleOrigin origin);
  int64_t Pos();
  int64_t Size();
  // Bytes read, or -1 on an error. With failRead, reading fewer than count bytes raises
  // EReadError "Stream read error".
  int32_t Read(void* buffer, int32_t count, bool failRead);
  // Bytes written; -1 for count <= 0 or a failure. With failWrite, a failed or short write raises
  // EWriteError "Stream write error".
  int32_t Write(const void* buffer, int32_t count, bool failWrite);

private:
  int FHandle = -1;
  std::string FFileName;
  std::string FFullPath;
};

// ---- Helpers that never raise ---------------------------------------------------------------

// True for an existing file (links followed), false for a folder.
bool FileExistsEx(std::string_view fileName);
bool DeleteFileEx(std::string_view fileName);
// Creates the file, truncating an existing one.
bool CreateEmptyFile(std::string_view fileName);
// Creates the folder and its missing parents.
bool ForceDirectoriesEx(std::string_view path);
std::unique_ptr<TTVSFileHandle> OpenFileHandle(std::string_view fileFullPath, uint32_t flags);
// True when every byte of the file was read into Data. Files of 2 GiB or more are not read.
bool ReadFileToBytes(std::string_view fileName, TBytes& data);
// Replaces the file with Data. Missing folders are created 0700 and the file is created anew,
// exclusively, 0600, without following a link left in its place (it may hold key material).
// A read-only file is left alone and gives false. True when every byte was written.
bool WriteBytesToFile(std::string_view fileName, const TBytes& data);
// $TEMP/Telvaris/ when TEMP is set, else the program folder's Temp/; not created here.
std::string GetTempFolder();

// ---- Media vault records --------------------------------------------------------------------

// What the media vault knows about a recording file.
struct TTVSFileMediaVaultInfo {
  int32_t FileType = -1;
  TDateTime FileDate{-1.0};
  TDateTime FileTime{-1.0};
  int32_t StreamID = 0;
  int32_t RollbackID = 0;

  void Clear() { *this = TTVSFileMediaVaultInfo{}; }
};

// The media vault's reader of recording file names. The file layer sits below the media library that
// owns the reader, which installs it at start-up.
using TMediaVaultInfoFunction = TTVSFileMediaVaultInfo (*)(std::string_view FileName);
// Any thread; nullptr removes it.
void SetMediaVaultInfoFunction(TMediaVaultInfoFunction Function);
TMediaVaultInfoFunction GetMediaVaultInfoFunction();
// What the installed reader says about FileName; the cleared record when none is installed.
TTVSFileMediaVaultInfo ReadMediaVaultInfo(std::string_view FileName);

// One file found in a folder.
struct TFindRecord {
  std::string Name;
  int32_t Attr = 0;
  int64_t Size = 0;
  TDateTime Date;
  TTVSFileMediaVaultInfo MVFileInfo;
};

// A found file with its folder.
struct TTVSFileInfo {
  std::string Path;
  TFindRecord Info;
};

// An owning list of found files.
class TTVSFileList {
public:
  void Add(TTVSFileInfo info) { FItems.push_back(std::make_unique<TTVSFileInfo>(std::move(info))); }
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // nullptr outside the list.
  TTVSFileInfo* Items(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
  }

private:
  std::vector<std::unique_ptr<TTVSFileInfo>> FItems;
};

// ---- Directory cache file -------------------------------------------------------------------

constexpr uint8_t DirectoryCacheVersion = 1;
constexpr size_t DirectoryCacheHeaderSize = 5;
constexpr size_t DirectoryCacheRecordSize = 85;
constexpr size_t DirectoryCacheNameSize = 64;

// Writes the cache file CacheFileName into Directory: version byte 1, the entry count (32-bit
// little-endian), one 85-byte record per file of the folder (not its subfolders, not the cache
// file itself, by name order), then the MD5 digest of all bytes before it. A file that could not
// be written whole is deleted. True when it was written.
bool WriteDirectoryCacheFile(std::string_view directory, std::string_view cacheFileName);

}  // namespace roamlens
