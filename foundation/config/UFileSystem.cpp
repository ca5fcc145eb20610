/*
 * Wraps POSIX calls for the file layer. TTVSFileHandle keeps an open descriptor and its path, and
 * retries reads and writes until the count is done. The never-raise helpers turn failures into
 * false or nullptr; OpenFileHandle does this by catching the handle's open error.
 * WriteDirectoryCacheFile lists a folder's regular files, packs them into fixed records, appends
 * an MD5 digest and writes the result through a handle. The media vault reader is a function
 * pointer held in an atomic, installed by a higher layer and read on each call.
 */
#include "UFileSystem.h"

#include <atomic>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "UFuncoes.h"
#include "ULibraryLoader.h"
#include "UText.h"

namespace roamlens {

namespace {

constexpr const char* OpenErrorMessage = "Error while opening the file ";
constexpr const char* ReadErrorMessage = "Stream read error";
constexpr const char* WriteErrorMessage = "Stream write error";
constexpr const char* TempEnvironmentVariable = "TEMP";
constexpr const char* TempSubfolder = "Telvaris";
constexpr const char* ProgramTempFolder = "Temp";
// Picks the access mode out of the open flags: 66 & 3 gives 2, read-write, and the sharing bit 64
// is dropped.
constexpr uint32_t AccessModeMask = 0x0003;
// The largest file the whole-file reader takes: the byte count must fit a 32-bit signed length.
constexpr int64_t MaxWholeFileSize = 0x7FFFFFFF;
constexpr size_t Md5Size = 16;

std::string ToPath(std::string_view path) { return std::string(path); }

// Creates the missing folders of `path` with `mode`; true when it is a folder afterwards.
bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  // Makes each prefix that ends at a delimiter, then the whole path. Starting at 1 keeps a leading
  // delimiter from giving an empty prefix, so "/a/b" makes "/a" and then "/a/b".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != PathDelim) continue;
    const std::string part = path.substr(0, pos);
    // An existing prefix is accepted here. The closing stat still gives false when the last part
    // is a file rather than a folder.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void PutLittleEndian(TBytes& out, uint64_t value, size_t bytes) {
  // Least significant byte first: 0x0102 written with 2 bytes gives 02 then 01.
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as a failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// ---- File handle ----------------------------------------------------------------------------

TTVSFileHandle::TTVSFileHandle(std::string_view fileFullPath, uint32_t flags) : FFullPath(Trim(fileFullPath)) {
  const size_t slash = FFullPath.rfind(PathDelim);
  FFileName = slash == std::string::npos ? FFullPath : FFullPath.substr(slash + 1);
  int mode = -1;
  // An access value of 3 matches no case. It leaves FHandle at -1 and so raises EFOpenError
  // without calling open.
  switch (flags & AccessModeMask) {
    case fmOpenRead: mode = O_RDONLY; break;
    case fmOpenWrite: mode = O_WRONLY; break;
    case fmOpenReadWrite: mode = O_RDWR; break;
    default: break;
  }
  if (mode >= 0) FHandle = ::open(FFullPath.c_str(), mode | O_CLOEXEC);
  if (FHandle < 0) throw EFOpenError(OpenErrorMessage + FFullPath);
}

TTVSFileHandle::~TTVSFileHandle() { ::close(FHandle); }

int64_t TTVSFileHandle::Seek(int64_t offset, TTVSFileHandleOrigin origin) {
  const int whence = origin == TTVSFileHandleOrigin::foBegin ? SEEK_SET : origin == TTVSFileHandleOrigin::foCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(FHandle, static_cast<off_t>(offset), whence);
}

int64_t TTVSFileHandle::Pos() { return Seek(0, TTVSFileHandleOrigin::foCurrent); }

int64_t TTVSFileHandle::Size() {
  struct stat st {};
  return fstat(FHandle, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int32_t TTVSFileHandle::Read(void* buffer, int32_t count, bool failRead) {
  // A negative count gives -1 without reading. End of file stops the loop and returns the bytes
  // read so far.
  int32_t done = count < 0 ? -1 : 0;
  while (done >= 0 && done < count) {
    const ssize_t n = ::read(FHandle, static_cast<uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) done = -1;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  // With failRead, a short read and an error (-1) both raise, since each is below count.
  if (failRead && done < count) throw EReadError(ReadErrorMessage);
  return done;
}

int32_t TTVSFileHandle::Write(const void* buffer, int32_t count, bool failWrite) {
  if (count <= 0) return -1;
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(FHandle, static_cast<const uint8_t*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (failWrite) throw EWriteError(WriteErrorMessage);
      // Without failWrite, a failure after some bytes still reports those bytes; only a failure
      // before any byte gives -1.
      return done > 0 ? done : -1;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

// ---- Helpers --------------------------------------------------------------------------------

bool FileExistsEx(std::string_view fileName) {
  struct stat st {};
  // stat follows links, so a link to a file counts as existing and a dangling link does not.
  return !fileName.empty() && stat(ToPath(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFileEx(std::string_view fileName) { return !fileName.empty() && ::unlink(ToPath(fileName).c_str()) == 0; }

bool CreateEmptyFile(std::string_view fileName) {
  if (fileName.empty()) return false;
  const int fd = ::open(ToPath(fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd >= 0 && ::close(fd) == 0;
}

bool ForceDirectoriesEx(std::string_view path) {
  std::string folder(Trim(path));
  while (folder.size() > 1 && folder.back() == PathDelim) folder.pop_back();
  return MakeFolders(folder, 0777);
}

std::unique_ptr<TTVSFileHandle> OpenFileHandle(std::string_view fileFullPath, uint32_t flags) {
  try {
    return std::make_unique<TTVSFileHandle>(fileFullPath, flags);
  } catch (const EFOpenError&) {
    return nullptr;
  }
}

bool ReadFileToBytes(std::string_view fileName, TBytes& data) {
  if (!FileExistsEx(fileName)) return false;
  const auto handle = OpenFileHandle(fileName, fmOpenRead | fmShareDenyNone);
  if (!handle) return false;
  const int64_t size = handle->Size();
  // Sizes above MaxWholeFileSize are refused so the count fits Read's 32-bit length. An empty file
  // reads as no bytes and still succeeds.
  if (size < 0 || size > MaxWholeFileSize) return false;
  TBytes content(static_cast<size_t>(size));
  if (size > 0 && handle->Read(content.data(), static_cast<int32_t>(size), false) != size) return false;
  data = std::move(content);
  return true;
}

bool WriteBytesToFile(std::string_view fileName, const TBytes& data) {
  const std::string path = ToPath(fileName);
  if (path.empty() || data.size() > static_cast<size_t>(MaxWholeFileSize)) return false;
  // The slash > 0 test skips a file directly under the root, whose folder needs no creating.
  if (const size_t slash = path.rfind(PathDelim); slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash), 0700);
  struct stat st {};
  // lstat looks at a link itself, so a link standing in the file's place is removed rather than
  // followed.
  if (lstat(path.c_str(), &st) == 0) {
    // Only a regular file lacking the owner's write bit counts as read-only.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) return false;
    if (::unlink(path.c_str()) != 0) return false;
  }
  // If anything reappeared at the path after the unlink, O_EXCL with O_NOFOLLOW makes the open
  // fail instead of writing through it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data.data(), data.size());
  // Close is called even after a failed write, and a close failure also makes the result false.
  return ::close(fd) == 0 && written;
}

std::string GetTempFolder() {
  // An empty TEMP counts as unset.
  if (const char* temp = std::getenv(TempEnvironmentVariable); temp && *temp)
    return NormalizeDirectoryPath(temp) + TempSubfolder + PathDelim;
  return GetModuleDirectory() + ProgramTempFolder + PathDelim;
}

// ---- Directory cache file -------------------------------------------------------------------

bool WriteDirectoryCacheFile(std::string_view directory, std::string_view cacheFileName) {
  const std::string folder = NormalizeDirectoryPath(directory);
  if (folder.empty() || cacheFileName.empty()) return false;
  const std::string cachePath = folder + std::string(cacheFileName);
  // The old cache is removed first so none of its content survives, then the file is created and
  // opened for the new bytes.
  DeleteFileEx(cachePath);
  if (!CreateEmptyFile(cachePath)) return false;
  auto handle = OpenFileHandle(cachePath, fmOpenReadWrite | fmShareDenyNone);
  if (!handle) return false;

  std::vector<std::pair<std::string, struct stat>> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat st {};
      // stat follows links, so a link to a regular file is listed with its target's size and time.
      // Folders and other entries are skipped.
      if (name == cacheFileName || stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      files.emplace_back(name, st);
    }
    closedir(dir);
  }
  // Names that AnsiCompareText treats as equal fall back to byte order, so the record order does
  // not depend on readdir.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    const int order = AnsiCompareText(a.first, b.first);
    return order != 0 ? order < 0 : a.first < b.first;
  });

  TBytes bytes;
  bytes.push_back(DirectoryCacheVersion);
  // The header is the version byte plus the 32-bit count: DirectoryCacheHeaderSize, 1 + 4 = 5
  // bytes.
  PutLittleEndian(bytes, static_cast<uint32_t>(files.size()), 4);
  for (const auto& [name, st] : files) {
    // Each record is one length byte, the name padded or cut to 64 bytes, then 4 attribute, 8 size
    // and 8 time bytes: 1 + 64 + 4 + 8 + 8 = 85. The length byte holds the full name length modulo
    // 256, even when the name is cut.
    bytes.push_back(static_cast<uint8_t>(name.size() % 256));
    const size_t kept = std::min(name.size(), DirectoryCacheNameSize);
    bytes.insert(bytes.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(kept));
    bytes.insert(bytes.end(), DirectoryCacheNameSize - kept, 0);
    // Every record carries faArchive. faReadOnly follows the owner write bit, and faHidden a
    // leading dot.
    int32_t attributes = faArchive;
    if ((st.st_mode & S_IWUSR) == 0) attributes |= faReadOnly;
    if (name.front() == '.') attributes |= faHidden;
    PutLittleEndian(bytes, static_cast<uint32_t>(attributes), 4);
    PutLittleEndian(bytes, static_cast<uint64_t>(st.st_size), 8);
    // The modification time, nanoseconds included, becomes a TDateTime value whose raw double bits
    // are stored.
    const double modified = TDateTime::FromUnixTime(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9).Value();
    PutLittleEndian(bytes, std::bit_cast<uint64_t>(modified), 8);
  }
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  // The digest covers the header and all records. A digest of any size other than 16 bytes counts
  // as a failure.
  const bool digested = EVP_Digest(bytes.data(), bytes.size(), digest, &digestSize, EVP_md5(), nullptr) == 1 && digestSize == Md5Size;
  if (digested) bytes.insert(bytes.end(), digest, digest + digestSize);

  const bool written = digested && bytes.size() <= static_cast<size_t>(MaxWholeFileSize) &&
                       handle->Write(bytes.data(), static_cast<int32_t>(bytes.size()), false) == static_cast<int32_t>(bytes.size());
  // The handle is closed before a failed file is deleted.
  handle.reset();
  if (!written) DeleteFileEx(cachePath);
  return written;
}

namespace {
// Held in an atomic so that installing and calling may happen on different threads.
std::atomic<TMediaVaultInfoFunction> g_mediaVaultInfoFunction{nullptr};
}  // namespace

void SetMediaVaultInfoFunction(TMediaVaultInfoFunction Function) {
  g_mediaVaultInfoFunction.store(Function, std::memory_order_release);
}

TMediaVaultInfoFunction GetMediaVaultInfoFunction() { return g_mediaVaultInfoFunction.load(std::memory_order_acquire); }

TTVSFileMediaVaultInfo ReadMediaVaultInfo(std::string_view FileName) {
  const TMediaVaultInfoFunction function = GetMediaVaultInfoFunction();
  return function != nullptr ? function(FileName) : TTVSFileMediaVaultInfo{};
}

}  // namespace roamlens
