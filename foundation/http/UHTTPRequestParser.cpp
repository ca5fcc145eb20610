/*
 * ParseHTTPRequestHead walks the bytes line by line at each LF, skips empty lines before the
 * request line, hands the first line to ParseRequestLine and each later one to ParseHeaderLine,
 * and stops at the empty line that ends the head. The limits are checked before each line is
 * parsed, so an oversized head is refused even before its LF arrives. Every call rebuilds the head
 * from the first byte. THTTPRequestHeadReader sits in front of it and keeps across calls only
 * where its LF scan stopped and the byte count at which the next full parse is due.
 * GetRequestContentLength reads the Content-Length headers that a good parse leaves in the head.
 */
#include "UHTTPRequestParser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "UHTTPProtocol.h"
#include "UText.h"

namespace roamlens {

namespace {

constexpr std::string_view VersionPrefix = "HTTP/";
constexpr std::string_view ContentLengthHeader = "Content-Length";

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  // strchr also matches the string's terminating NUL, so byte 0 has to be excluded on its own.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Field values may hold visible characters, blanks, tabs and bytes from 0x80 on; no controls.
bool IsFieldValue(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

THTTPRequestParseOutcome Bad(int status) { return {THTTPParseResult::prBad, 0, status}; }

// Returns 0 on success, else the status to refuse with. The line splits at its first two spaces,
// so a third space ends up in the version, whose length check then fails.
int ParseRequestLine(std::string_view line, THTTPRequestHead& head) {
  size_t first = line.find(' ');
  if (first == std::string_view::npos) return StatusBadRequest;
  size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return StatusBadRequest;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, second - first - 1);
  std::string_view version = line.substr(second + 1);
  if (!IsToken(method) || target.empty()) return StatusBadRequest;
  for (char ch : target) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return StatusBadRequest;
  }
  // Only "HTTP/" followed by exactly three characters with a dot in the middle passes here. Which
  // versions are known is left to StrToHTTPVersion, and an unknown one answers 505 rather than
  // 400.
  if (version.size() != VersionPrefix.size() + 3 || version.substr(0, VersionPrefix.size()) != VersionPrefix ||
      version[VersionPrefix.size() + 1] != '.') {
    return StatusBadRequest;
  }
  head.Version = StrToHTTPVersion(version.substr(VersionPrefix.size()));
  if (head.Version == HTTPVersionUnknown) return StatusVersionNotSupported;

  head.MethodText = std::string(method);
  head.Method = StrToHTTPMethod(method);
  head.Target = std::string(target);
  std::string_view path = target;
  // An absolute-form target names scheme and host before the path.
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos && path.front() != '/') {
    size_t pathStart = path.find_first_of("/?", scheme + 3);
    path = pathStart == std::string_view::npos ? std::string_view("/") : path.substr(pathStart);
  }
  size_t question = path.find('?');
  head.Document = std::string(path.substr(0, question));
  head.Query = question == std::string_view::npos ? std::string() : std::string(path.substr(question + 1));
  return 0;
}

int ParseHeaderLine(std::string_view line, THTTPRequestHead& head) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return StatusBadRequest;
  std::string_view name = line.substr(0, colon);
  // The name runs up to the first colon and must be a token, so blanks before the colon make the
  // line bad. Only the value is trimmed.
  std::string_view value = TrimBlanks(line.substr(colon + 1));
  if (!IsToken(name) || !IsFieldValue(value)) return StatusBadRequest;
  head.Headers.emplace_back(std::string(name), std::string(value));
  return 0;
}

}  // namespace

bool THTTPRequestHead::FindHeader(std::string_view name, std::string& value) const {
  for (const auto& [headerName, headerValue] : Headers) {
    if (SameTextNoLocale(headerName, name)) {
      value = headerValue;
      return true;
    }
  }
  return false;
}

bool THTTPRequestHead::HasHeader(std::string_view name) const {
  std::string ignored;
  return FindHeader(name, ignored);
}

THTTPRequestParseOutcome ParseHTTPRequestHead(const uint8_t* data, size_t len, THTTPRequestHead& head,
                                              const THTTPRequestLimits& limits) {
  // Resetting first means a bad or need-more outcome never keeps headers from an earlier request.
  head = THTTPRequestHead();
  std::string_view bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : len);
  size_t pos = 0;
  // Empty lines before the request line are tolerated.
  while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n')) {
    ++pos;
    // Leading empty lines are tolerated only up to MaxRequestLine bytes, so a stream of bare CR/LF
    // cannot be fed forever.
    if (pos > limits.MaxRequestLine) return Bad(StatusBadRequest);
  }
  bool requestLineSeen = false;
  // MaxHeaderBytes is measured from here, so it covers the request line and the headers but not
  // the skipped empty lines.
  size_t headStart = pos;
  while (true) {
    size_t lf = bytes.find('\n', pos);
    size_t limit = requestLineSeen ? limits.MaxHeaderBytes : limits.MaxRequestLine;
    if (lf == std::string_view::npos) {
      // Without an LF, the unfinished part is still checked against the limit. With the default
      // 8192, a request line of 8193 bytes and no LF is refused as 414 instead of waiting.
      size_t pending = requestLineSeen ? bytes.size() - headStart : bytes.size() - pos;
      if (pending > limit) return Bad(requestLineSeen ? StatusHeadersTooLarge : StatusURITooLong);
      return {THTTPParseResult::prNeedMore, 0, 0};
    }
    // The request line limit counts the line without its LF, but a CR still counts. The header
    // limit counts everything from headStart through this LF.
    if ((requestLineSeen ? lf + 1 - headStart : lf - pos) > limit) {
      return Bad(requestLineSeen ? StatusHeadersTooLarge : StatusURITooLong);
    }
    std::string_view line = bytes.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = lf + 1;
    if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos) {
      return Bad(StatusBadRequest);
    }
    if (!requestLineSeen) {
      if (int status = ParseRequestLine(line, head); status != 0) return Bad(status);
      requestLineSeen = true;
      continue;
    }
    // Consumed counts from the first byte, skipped empty lines included, so it is the offset where
    // the body starts.
    if (line.empty()) return {THTTPParseResult::prGood, pos, 0};
    // Folded continuation lines are obsolete and refused.
    if (line.front() == ' ' || line.front() == '\t') return Bad(StatusBadRequest);
    // The count is checked before adding, so with the default limit the 101st header line is
    // refused.
    if (head.Headers.size() >= limits.MaxHeaderCount) return Bad(StatusHeadersTooLarge);
    if (int status = ParseHeaderLine(line, head); status != 0) return Bad(status);
  }
}

void THTTPRequestHeadReader::Reset() {
  FScanned = 0;
  FStarted = false;
  FLineEmpty = false;
  FNextParse = 0;
  FExamined = 0;
}

THTTPRequestParseOutcome THTTPRequestHeadReader::Read(std::string_view bytes, THTTPRequestHead& head) {
  // The first parse comes once a request line could be too long: a bad one is refused early.
  if (FNextParse == 0) FNextParse = FLimits.MaxRequestLine + 1;
  bool complete = false;
  size_t i = FScanned;
  // The scan resumes at FScanned. complete turns true at an LF when only CRs followed the previous
  // LF, that is, at the empty line. Leading CR/LF bytes are skipped before FStarted, so they never
  // count as that line.
  for (; i < bytes.size() && !complete; ++i) {
    const char c = bytes[i];
    if (!FStarted) {
      if (c == '\r' || c == '\n') continue;
      FStarted = true;
    }
    if (c == '\n') {
      complete = FLineEmpty;
      FLineEmpty = true;
    } else if (c != '\r') {
      FLineEmpty = false;
    }
  }
  FExamined += i - FScanned;
  FScanned = i;
  // A head that is neither complete nor past the threshold costs only this scan.
  if (!complete && bytes.size() < FNextParse) return {THTTPParseResult::prNeedMore, 0, 0};
  // Parsing again only after the bytes have doubled keeps the parses' total linear too.
  FNextParse = std::max(FNextParse, bytes.size()) * 2;
  // The parse reads every byte again from the start, so all of them are counted.
  FExamined += bytes.size();
  return ParseHTTPRequestHead(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), head, FLimits);
}

// Each Content-Length must be only decimal digits fitting in uint64_t: no sign, blank or list.
// Repeats must agree, so "5" twice gives 5, while "5" and "6" give false. On a false return,
// length may still hold an earlier header's value.
bool GetRequestContentLength(const THTTPRequestHead& head, uint64_t& length) {
  length = 0;
  bool seen = false;
  for (const auto& [name, value] : head.Headers) {
    if (!SameTextNoLocale(name, ContentLengthHeader)) continue;
    uint64_t parsed = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return false;
    if (seen && parsed != length) return false;
    length = parsed;
    seen = true;
  }
  return true;
}

}  // namespace roamlens
