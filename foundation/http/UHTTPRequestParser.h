#pragma once
// The request head reader of our HTTP server: bytes in, good / bad / need-more and the bytes taken
// out. It owns no socket, no clock and no global state, so it is tested and fuzzed on plain arrays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UHTTPProtocol.h"

namespace roamlens {

enum class THTTPParseResult { prGood, prBad, prNeedMore };

// Bounds on what a client may send before its body.
struct THTTPRequestLimits {
  size_t MaxRequestLine = 8192;
  size_t MaxHeaderBytes = 65536;  // request line and header lines together
  size_t MaxHeaderCount = 100;
};

// A request's start line and headers as sent (nothing decoded).
struct THTTPRequestHead {
  std::string MethodText;
  THTTPRequestMethod Method = THTTPRequestMethod::rmUnknown;
  std::string Target;    // the request target as sent
  std::string Document;  // the path part of the target, still percent-encoded
  std::string Query;     // the text after the first "?", still percent-encoded
  uint8_t Version = HTTPVersionUnknown;
  std::vector<std::pair<std::string, std::string>> Headers;

  // The value of the first header of that name (case ignored); false when absent.
  bool FindHeader(std::string_view name, std::string& value) const;
  bool HasHeader(std::string_view name) const;
};

struct THTTPRequestParseOutcome {
  THTTPParseResult Result = THTTPParseResult::prNeedMore;
  size_t Consumed = 0;  // bytes of the head, through the empty line (prGood only)
  int RefusalStatus = 0;  // the status to answer a bad head with (prBad only)
};

// Reads one request head from the start of the bytes. Need-more means the bytes end before the
// empty line and no limit is exceeded yet.
THTTPRequestParseOutcome ParseHTTPRequestHead(const uint8_t* data, size_t len, THTTPRequestHead& head,
                                              const THTTPRequestLimits& limits = {});

// Reads one request head from bytes that grow between calls (a socket's reads appended one after
// the other). The search for the empty line resumes where the previous call stopped, and the full
// parse runs only once the head is complete or the bytes have doubled since the last parse, so a
// head costs linear time however it is split.
class THTTPRequestHeadReader {
public:
  explicit THTTPRequestHeadReader(const THTTPRequestLimits& limits = {}) : FLimits(limits) {}

  // `bytes` must begin with the bytes of the previous call. The outcome is that of
  // ParseHTTPRequestHead on the whole of them, except that an unfinished head over a limit may be
  // refused only once its bytes have reached twice that limit.
  THTTPRequestParseOutcome Read(std::string_view bytes, THTTPRequestHead& head);
  // Starts over for a new request whose bytes begin afresh.
  void Reset();
  // Bytes looked at so far, scans and parses together: the work a head has cost.
  uint64_t BytesExamined() const { return FExamined; }

private:
  THTTPRequestLimits FLimits;
  size_t FScanned = 0;
  bool FStarted = false;   // past the empty lines tolerated before the request line
  bool FLineEmpty = false; // nothing but CR since the last LF
  size_t FNextParse = 0;
  uint64_t FExamined = 0;
};

// The body length a head announces: false when the Content-Length header is malformed or
// repeated with different values; 0 when there is none.
bool GetRequestContentLength(const THTTPRequestHead& head, uint64_t& length);

}  // namespace roamlens
