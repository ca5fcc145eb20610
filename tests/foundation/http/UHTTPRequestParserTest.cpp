#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "UHTTPRequestParser.h"

namespace roamlens {
namespace {

THTTPRequestParseOutcome Parse(const std::string& text, THTTPRequestHead& head, const THTTPRequestLimits& limits = {}) {
  return ParseHTTPRequestHead(reinterpret_cast<const uint8_t*>(text.data()), text.size(), head, limits);
}

TEST(HTTPRequestParser, GoodHead) {
  const std::string head = "\r\nGET /Server/GetInfo?a=1&b=%20 HTTP/1.1\r\nHost: x\r\nUser-Agent:Telvaris \r\nX-Empty:\r\n\r\n";
  THTTPRequestHead parsed;
  auto outcome = Parse(head + "BODY", parsed);
  ASSERT_EQ(outcome.Result, THTTPParseResult::prGood);
  EXPECT_EQ(outcome.Consumed, head.size());
  EXPECT_EQ(parsed.Method, THTTPRequestMethod::rmGet);
  EXPECT_EQ(parsed.Document, "/Server/GetInfo");
  EXPECT_EQ(parsed.Query, "a=1&b=%20");
  EXPECT_EQ(parsed.Version, HTTPVersion11);
  std::string value;
  EXPECT_TRUE(parsed.FindHeader("user-agent", value));
  EXPECT_EQ(value, "Telvaris");
  EXPECT_TRUE(parsed.FindHeader("X-EMPTY", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(parsed.HasHeader("Accept"));

  // Every prefix of a good head asks for more bytes.
  for (size_t n = 0; n < head.size(); ++n) {
    EXPECT_EQ(Parse(head.substr(0, n), parsed).Result, THTTPParseResult::prNeedMore) << n;
  }
}

TEST(HTTPRequestParser, Cases) {
  struct Case {
    std::string text;
    THTTPParseResult result;
    int status;
    const char* document;
  };
  const Case cases[] = {
      {"POST /x HTTP/1.0\n\n", THTTPParseResult::prGood, 0, "/x"},
      {"PUT http://host:80/a/b?q HTTP/1.1\r\n\r\n", THTTPParseResult::prGood, 0, "/a/b"},
      {"BREW /pot HTTP/1.1\r\n\r\n", THTTPParseResult::prGood, 0, "/pot"},
      {"GET /x HTTP/2.0\r\n\r\n", THTTPParseResult::prBad, 505, ""},
      {"GET /x HTTQ/1.1\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"GET  /x HTTP/1.1\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"GET /x\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"G(T /x HTTP/1.1\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"GET /x HTTP/1.1\r\nNo colon\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"GET /x HTTP/1.1\r\nName : v\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"GET /x HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {"GET /x HTTP/1.1\r\nA: b\rc\r\n\r\n", THTTPParseResult::prBad, 400, ""},
      {std::string("GET /x HTTP/1.1\r\nA: b\0c\r\n\r\n", 27), THTTPParseResult::prBad, 400, ""},
      {"GET /x HTTP/1.1\r\nA: b", THTTPParseResult::prNeedMore, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    THTTPRequestHead head;
    auto outcome = Parse(c.text, head);
    EXPECT_EQ(outcome.Result, c.result);
    EXPECT_EQ(outcome.RefusalStatus, c.status);
    if (c.result == THTTPParseResult::prGood) {
      EXPECT_EQ(outcome.Consumed, c.text.size());
      EXPECT_EQ(head.Document, c.document);
    }
  }
}

TEST(HTTPRequestParser, Limits) {
  THTTPRequestLimits limits;
  limits.MaxRequestLine = 32;
  limits.MaxHeaderBytes = 64;
  limits.MaxHeaderCount = 2;
  THTTPRequestHead head;
  // A request line that outgrows its limit is refused before its end arrives.
  EXPECT_EQ(Parse("GET /" + std::string(40, 'a'), head, limits).RefusalStatus, 414);
  EXPECT_EQ(Parse("GET /" + std::string(40, 'a') + " HTTP/1.1\r\n\r\n", head, limits).RefusalStatus, 414);
  EXPECT_EQ(Parse("GET / HTTP/1.1\r\nA: " + std::string(60, 'b'), head, limits).RefusalStatus, 431);
  EXPECT_EQ(Parse("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", head, limits).RefusalStatus, 431);
  EXPECT_EQ(Parse("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n", head, limits).Result, THTTPParseResult::prGood);
  EXPECT_EQ(Parse(std::string(40, '\n'), head, limits).Result, THTTPParseResult::prBad);
}

// Feeds the text to a head reader in pieces of `step` bytes, as reads would append them.
THTTPRequestParseOutcome ReadInPieces(THTTPRequestHeadReader& reader, const std::string& text, size_t step,
                                      THTTPRequestHead& head) {
  THTTPRequestParseOutcome outcome;
  for (size_t n = std::min(step, text.size()); ; n = std::min(n + step, text.size())) {
    outcome = reader.Read(std::string_view(text).substr(0, n), head);
    if (outcome.Result != THTTPParseResult::prNeedMore || n == text.size()) return outcome;
  }
}

TEST(HTTPRequestHeadReader, AnyHowSplitAHeadReadsAsWhole) {
  THTTPRequestLimits limits;
  limits.MaxRequestLine = 64;
  limits.MaxHeaderBytes = 256;
  const std::string heads[] = {
      "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\nBODY",
      "\r\n\n\r\nPOST / HTTP/1.0\nContent-Length: 4\n\nBODY",
      "GET / HTTP/1.1\r\nHost: x\r\n\r",
      "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
      "GET /" + std::string(100, 'a') + " HTTP/1.1\r\n\r\n",
      // Unfinished heads over a limit are refused by the time they reach twice it.
      "GET /" + std::string(130, 'a'),
      "GET / HTTP/1.1\r\nA: " + std::string(300, 'b') + "\r\n\r\n",
      "GET / HTTP/1.1\r\nA: " + std::string(2 * 256, 'b'),
      std::string(70, '\n'),
      "GET / HTTP/1.1\r\nA: 1\r\n\r\r\n",
  };
  for (const auto& text : heads) {
    THTTPRequestHead expectedHead;
    const auto expected = Parse(text, expectedHead, limits);
    for (size_t step : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, text.size()}) {
      SCOPED_TRACE(text.substr(0, 40) + " in pieces of " + std::to_string(step));
      THTTPRequestHeadReader reader(limits);
      THTTPRequestHead head;
      const auto outcome = ReadInPieces(reader, text, step, head);
      EXPECT_EQ(outcome.Result, expected.Result);
      EXPECT_EQ(outcome.Consumed, expected.Consumed);
      EXPECT_EQ(outcome.RefusalStatus, expected.RefusalStatus);
      if (expected.Result == THTTPParseResult::prGood) {
        EXPECT_EQ(head.Headers, expectedHead.Headers);
      }
    }
  }
}

TEST(HTTPRequestHeadReader, AHeadArrivingByteByByteCostsLinearTime) {
  std::string text = "GET /stream HTTP/1.1\r\n";
  while (text.size() < 60000) text += "X-Filler-" + std::to_string(text.size()) + ": " + std::string(1000, 'f') + "\r\n";
  text += "\r\n";
  THTTPRequestHeadReader reader;
  THTTPRequestHead head;
  const auto outcome = ReadInPieces(reader, text, 1, head);
  ASSERT_EQ(outcome.Result, THTTPParseResult::prGood);
  EXPECT_EQ(outcome.Consumed, text.size());
  // Each byte is scanned once and the parses double in size: a few times the head, not its square.
  EXPECT_LE(reader.BytesExamined(), 5 * text.size());

  // Reset starts a new request afresh.
  reader.Reset();
  EXPECT_EQ(reader.Read("GET / HTTP/1.1\r\n\r\n", head).Result, THTTPParseResult::prGood);
}

TEST(HTTPRequestParser, ContentLength) {
  struct Case {
    std::string headers;
    bool ok;
    uint64_t length;
  };
  const Case cases[] = {
      {"", true, 0},
      {"Content-Length: 10\r\n", true, 10},
      {"content-length: 10\r\nContent-Length: 10\r\n", true, 10},
      {"Content-Length: 10\r\nContent-Length: 11\r\n", false, 0},
      {"Content-Length: -1\r\n", false, 0},
      {"Content-Length: +1\r\n", false, 0},
      {"Content-Length: 1x\r\n", false, 0},
      {"Content-Length:\r\n", false, 0},
      {"Content-Length: 99999999999999999999999\r\n", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    THTTPRequestHead head;
    ASSERT_EQ(Parse("POST / HTTP/1.1\r\n" + c.headers + "\r\n", head).Result, THTTPParseResult::prGood);
    uint64_t length = 99;
    EXPECT_EQ(GetRequestContentLength(head, length), c.ok);
    if (c.ok) {
      EXPECT_EQ(length, c.length);
    }
  }
}

}  // namespace
}  // namespace roamlens
