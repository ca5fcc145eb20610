/*
 * Helpers for end-to-end tests: starting external programs with their output captured, waiting for
 * a process, a file or a port under a deadline, and reading a multipart HTTP stream. SpawnTool
 * starts a child with stdout and stderr sent to a temporary file. RunTool blocks until that child
 * ends, while TBackgroundTool owns the child until Wait or its destructor. WaitForExit and
 * WaitForFile both sleep through ReadableBefore on a descriptor, a pidfd or an inotify one.
 * TMultipartReader reads the status line and headers in its constructor, and then Next returns one
 * part at a time.
 */
#include "UE2ESupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "UMobileDevicePasswordManager.h"

namespace roamlens::e2e {

namespace {

// In the parent, this returns the child's pid, or -1 if fork failed. The child shares one output
// file for stdout and stderr, passes program as argv[0], and exits with 127 only if execv fails.
// _exit skips the parent's atexit handlers and stream flushes in the child.
int SpawnTool(const std::string& program, const std::vector<std::string>& args, const std::string& outputFile) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  FILE* out = freopen(outputFile.c_str(), "w", stdout);
  if (out != nullptr) dup2(fileno(stdout), fileno(stderr));
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

std::string TempOutputFile() {
  static int counter = 0;
  // The pid and the counter keep file names apart, both between processes and between successive
  // calls in one process.
  return "/tmp/roamlens-e2e-tool-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".txt";
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TToolResult RunTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
  const std::string output = TempOutputFile();
  TToolResult result;
  // On timeout, WaitForExit kills the child and yields -1; whatever output it wrote before that is
  // still read.
  result.ExitCode = WaitForExit(SpawnTool(program, args, output), timeoutMs);
  result.Output = ReadFile(output);
  std::remove(output.c_str());
  return result;
}

TBackgroundTool::TBackgroundTool(const std::string& program, const std::vector<std::string>& args)
    : FOutputFile(TempOutputFile()) {
  FPid = SpawnTool(program, args, FOutputFile);
}

TBackgroundTool::~TBackgroundTool() {
  // A child not reaped through Wait is killed and reaped here, so no process outlives the object.
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    WaitForExit(FPid, 5000);
  }
  std::remove(FOutputFile.c_str());
}

TToolResult TBackgroundTool::Wait(int timeoutMs) {
  TToolResult result;
  if (FPid > 0) result.ExitCode = WaitForExit(FPid, timeoutMs);
  // FPid is cleared so that the destructor never signals a pid that has already been reaped.
  FPid = -1;
  result.Output = ReadFile(FOutputFile);
  return result;
}

void TBackgroundTool::Terminate() {
  // This only asks the child to end; Wait is still needed to reap it and read its output.
  if (FPid > 0) kill(FPid, SIGTERM);
}

namespace {

// Milliseconds left until the deadline, never negative.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Sleeps until fd is readable or the deadline passes; false on the deadline.
bool ReadableBefore(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The timeout is recomputed on each pass, so retrying after EINTR never stretches past the
    // deadline.
    const int r = poll(&p, 1, MillisecondsLeft(deadline));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

// Returns the exit code, or -1 for a bad pid, a timeout or death by signal. If pidfd_open fails,
// the child counts as not ended and is killed at once.
int WaitForExit(int pid, int timeoutMs) {
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // A descriptor of the child becomes readable when it ends.
  const bool ended = fd >= 0 && ReadableBefore(fd, deadline);
  if (fd >= 0) close(fd);
  int status = 0;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // Retries only on EINTR; any other waitpid error leaves status as 0, read as exit code 0.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::filesystem::path file(path);
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // Without inotify there is just one check and no waiting.
  if (fd < 0) return std::filesystem::exists(file);
  // Watch first, then look: a file made in between still wakes the wait.
  inotify_add_watch(fd, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
  bool found = std::filesystem::exists(file);
  while (!found && ReadableBefore(fd, deadline)) {
    char events[4096];
    // The non-blocking descriptor is drained so that the next poll sleeps until new events arrive.
    while (read(fd, events, sizeof events) > 0) {
    }
    found = std::filesystem::exists(file);
  }
  close(fd);
  return found;
}

bool WaitForPort(uint16_t port, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // A fresh socket on every try, since a failed connect leaves the socket unusable; the tries
    // are 50 ms apart.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string DeviceDigestHex(const std::string& password) {
  return TMobileDevicePasswordManager::MakePasswordHash(password);
}

TMultipartReader::TMultipartReader(uint16_t port, const std::string& pathAndQuery) {
  FSocket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On any failure the socket is closed and FStatus keeps its initial value, so Fill and Next
  // return false.
  if (connect(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Close();
    return;
  }
  const std::string request = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (send(FSocket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    Close();
    return;
  }
  std::string line;
  if (!ReadLine(line, 10000) || line.size() < 12) {
    Close();
    return;
  }
  // The code starts after the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200, and the
  // size check needs at least the three digits. The header loop stops at the blank line that ends
  // them.
  FStatus = std::atoi(line.c_str() + 9);
  while (ReadLine(line, 10000) && !line.empty()) {
  }
}

TMultipartReader::~TMultipartReader() { Close(); }

void TMultipartReader::Close() {
  if (FSocket >= 0) close(FSocket);
  FSocket = -1;
}

// One recv of up to 64 KiB, appended to FBuffer. False on timeout, error or the peer closing.
bool TMultipartReader::Fill(int timeoutMs) {
  if (FSocket < 0) return false;
  pollfd p{FSocket, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[65536];
  const ssize_t n = recv(FSocket, buf, sizeof buf, 0);
  if (n <= 0) return false;
  FBuffer.append(buf, static_cast<size_t>(n));
  return true;
}

// The timeout applies to each Fill, so a line arriving in several pieces can take longer than
// timeoutMs in total.
bool TMultipartReader::ReadLine(std::string& line, int timeoutMs) {
  for (;;) {
    const size_t eol = FBuffer.find("\r\n");
    if (eol != std::string::npos) {
      line = FBuffer.substr(0, eol);
      FBuffer.erase(0, eol + 2);
      return true;
    }
    if (!Fill(timeoutMs)) return false;
  }
}

bool TMultipartReader::ReadBytes(size_t n, std::string& out, int timeoutMs) {
  while (FBuffer.size() < n)
    if (!Fill(timeoutMs)) return false;
  out = FBuffer.substr(0, n);
  FBuffer.erase(0, n);
  return true;
}

// The boundary line must match exactly. A part without Content-Length gets an empty body, and a
// non-numeric length makes stoul throw. For example, "Content-Length: 1234" yields 1234 from the
// text after its 16-character prefix.
bool TMultipartReader::Next(TPart& part, int timeoutMs) {
  std::string line;
  if (!ReadLine(line, timeoutMs) || line != "--TelvarisBoundary") return false;
  size_t length = 0;
  part = TPart{};
  while (ReadLine(line, timeoutMs) && !line.empty()) {
    if (line.rfind("Content-Type: ", 0) == 0) part.ContentType = line.substr(14);
    if (line.rfind("Content-Length: ", 0) == 0) length = std::stoul(line.substr(16));
  }
  return ReadBytes(length, part.Body, timeoutMs);
}

}  // namespace roamlens::e2e
