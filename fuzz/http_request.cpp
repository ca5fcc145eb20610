// Feeds outside bytes to the HTTP request head parser, the resuming head reader and the message
// header parser. Properties: no crash, a good head never claims more bytes than it was given, and
// the reader fed the bytes in pieces agrees with the parser on a complete head.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "UHTTPProtocol.h"
#include "UHTTPRequestParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  roamlens::THTTPRequestHead head;
  roamlens::THTTPRequestLimits limits;
  limits.MaxRequestLine = 256;
  limits.MaxHeaderBytes = 1024;
  limits.MaxHeaderCount = 16;
  auto outcome = roamlens::ParseHTTPRequestHead(data, size, head, limits);
  if (outcome.Result == roamlens::THTTPParseResult::prGood) {
    if (outcome.Consumed > size || outcome.Consumed == 0) abort();
    uint64_t length = 0;
    roamlens::GetRequestContentLength(head, length);
  }
  if (outcome.Result == roamlens::THTTPParseResult::prBad && outcome.RefusalStatus == 0) abort();

  // The same bytes in pieces whose size the first byte picks.
  const size_t step = size == 0 ? 1 : data[0] % 16 + 1;
  roamlens::THTTPRequestHeadReader reader(limits);
  roamlens::THTTPRequestHead pieces;
  roamlens::THTTPRequestParseOutcome read;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  for (size_t n = std::min(step, size);; n = std::min(n + step, size)) {
    read = reader.Read(all.substr(0, n), pieces);
    if (read.Result != roamlens::THTTPParseResult::prNeedMore || n == size) break;
  }
  if (read.Result == roamlens::THTTPParseResult::prGood &&
      (outcome.Result != roamlens::THTTPParseResult::prGood || read.Consumed != outcome.Consumed)) {
    abort();
  }

  roamlens::THTTPMessage message;
  int taken = roamlens::ParseHTTPMessage(data, static_cast<int>(size), message);
  if (taken > static_cast<int>(size)) abort();
  return 0;
}
