#include <gtest/gtest.h>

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
