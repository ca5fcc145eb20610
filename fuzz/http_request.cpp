// Feeds outside bytes to the HTTP request head reader and the message header parser. Property:
// no crash, and a good head never claims more bytes than it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

  roamlens::THTTPMessage message;
  int taken = roamlens::ParseHTTPMessage(data, static_cast<int>(size), message);
  if (taken > static_cast<int>(size)) abort();
  return 0;
}
