#pragma once
// What the end-to-end tests drive the service with: the tools of the program folder run as child
// processes, a reader of the HTTP API's multipart streams, and waits on ports and files.

#include <cstdint>
#include <string>
#include <vector>

namespace roamlens::e2e {

struct TToolResult {
  int ExitCode = -1;
  std::string Output;
};

// Runs a program of the service's folder to its end (stdout and stderr together).
TToolResult RunTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 30000);

// A tool left running in the background; Wait collects it.
class TBackgroundTool {
public:
  TBackgroundTool(const std::string& program, const std::vector<std::string>& args);
  ~TBackgroundTool();
  TToolResult Wait(int timeoutMs = 30000);
  void Terminate();

private:
  int FPid = -1;
  std::string FOutputFile;
};

// Waits for the child to end, sleeping until it does (a process descriptor, not a poll of its state);
// its exit status, or -1 when it did not exit normally within the timeout (it is then killed).
int WaitForExit(int pid, int timeoutMs);

// True once the file exists; sleeps on the folder's changes until then, at most timeoutMs.
bool WaitForFile(const std::string& path, int timeoutMs);

// True once something accepts TCP connections on 127.0.0.1:port.
bool WaitForPort(uint16_t port, int timeoutMs = 20000);

// One part of a multipart answer.
struct TPart {
  std::string ContentType;
  std::string Body;
};

// A GET whose answer is the API's multipart stream, read part by part over a plain socket.
class TMultipartReader {
public:
  TMultipartReader(uint16_t port, const std::string& pathAndQuery);
  ~TMultipartReader();
  bool Connected() const { return FSocket >= 0; }
  int Status() const { return FStatus; }
  // The next part, or false when the stream ended or nothing came within the timeout.
  bool Next(TPart& part, int timeoutMs = 10000);
  void Close();

private:
  bool Fill(int timeoutMs);
  bool ReadLine(std::string& line, int timeoutMs);
  bool ReadBytes(size_t n, std::string& out, int timeoutMs);

  int FSocket = -1;
  int FStatus = 0;
  std::string FBuffer;
};

std::string ReadFile(const std::string& path);
// The login digest a device sends, as the upper-case hexadecimal text the HTTP API takes.
std::string DeviceDigestHex(const std::string& password);

}  // namespace roamlens::e2e
