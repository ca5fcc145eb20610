#include <gtest/gtest.h>

#include <string>

#include "UHTTPProtocol.h"

namespace roamlens {
namespace {

int Parse(const std::string& text, THTTPMessage& message) {
  return ParseHTTPMessage(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), message);
}

TEST(HTTPVocabulary, TablesBothWays) {
  EXPECT_EQ(StrToHTTPMethod("subscribe"), THTTPRequestMethod::rmSubscribe);
  EXPECT_EQ(StrToHTTPMethod("FETCH"), THTTPRequestMethod::rmUnknown);
  EXPECT_EQ(HTTPMethodToStr(THTTPRequestMethod::rmUnsubscribe), "UNSUBSCRIBE");
  EXPECT_EQ(HTTPMethodToStr(THTTPRequestMethod::rmUnknown), "");
  EXPECT_EQ(StrToHTTPVersion("1.1"), HTTPVersion11);
  EXPECT_EQ(StrToHTTPVersion("2.0"), HTTPVersionUnknown);
  EXPECT_EQ(StrToHTTPEntityHeaderField("cOnTeNt-TyPe"), THTTPEntityHeaderField::efContentType);
  EXPECT_EQ(StrToHTTPEntityHeaderField("Expires"), THTTPEntityHeaderField::efUnknown);
  EXPECT_EQ(StrToHTTPEntityHeaderField("Expired"), THTTPEntityHeaderField::efExpires);
  EXPECT_EQ(StrToHTTPRequestHeaderField("Referer"), THTTPRequestHeaderField::qfUnknown);
  EXPECT_EQ(StrToHTTPRequestHeaderField("Refer"), THTTPRequestHeaderField::qfRefer);
  EXPECT_EQ(HTTPEntityHeaderFieldToStr(THTTPEntityHeaderField::efContentLength), "Content-Length");
  EXPECT_EQ(static_cast<int>(StrToHTTPGeneralHeaderField("warning")), 9);

  int inTable = 0;
  for (int code = 0; code < 1000; ++code) {
    char text[8];
    snprintf(text, sizeof(text), "%03d", code);
    if (StrToHTTPStatusCode(text) != 0) ++inTable;
  }
  EXPECT_EQ(inTable, 42);
  EXPECT_EQ(StrToHTTPStatusCode("306"), 0);
  EXPECT_EQ(StrToHTTPStatusCode("499"), 499);
  EXPECT_EQ(HTTPReasonPhrase(404), "Not Found");
  EXPECT_EQ(HTTPReasonPhrase(413), "Request Entity Too Large");
  EXPECT_EQ(HTTPReasonPhrase(498), "Unknown Response Code");
  EXPECT_EQ(HTTPReasonPhrase(299), "Unknown Response Code");
}

TEST(HTTPMessageParse, ResponseHeader) {
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\ncontent-type:  text/plain \r\nConnection: close\r\n\r\n";
  THTTPMessage message;
  EXPECT_EQ(Parse(header + "body", message), static_cast<int>(header.size()));
  EXPECT_EQ(message.MessageKind, HTTPMessageResponse);
  EXPECT_EQ(message.Version, HTTPVersion11);
  EXPECT_EQ(message.Status, 200);
  EXPECT_EQ(message.StatusNumber, 200);
  EXPECT_EQ(message.StatusClass, 2);
  EXPECT_TRUE(message.Success);
  EXPECT_EQ(message.StatusText, "OK");
  EXPECT_EQ(message.GetHeaderValue(THTTPEntityHeaderField::efContentType), "text/plain");
  EXPECT_EQ(message.GetHeaderValue(THTTPEntityHeaderField::efContentLength), "12");
  EXPECT_EQ(message.GetHeaderValue(THTTPGeneralHeaderField::gfConnection), "close");
  EXPECT_FALSE(message.IsHeaderPresent(THTTPEntityHeaderField::efAllow));
  EXPECT_EQ(message.Lines.size(), 4u);

  EXPECT_EQ(Parse(header.substr(0, header.size() - 2), message), -1);
  EXPECT_TRUE(message.Lines.empty());
  EXPECT_EQ(message.StatusNumber, -1);
}

TEST(HTTPMessageParse, StatusLineCases) {
  struct Case {
    const char* line;
    uint8_t version;
    int number;
    uint8_t statusClass;
    const char* text;
  };
  const Case cases[] = {
      {"HTTP/1.1 308 Permanent Redirect", HTTPVersionUnknown, -1, 0, ""},
      {"HTTP/1.0 404 Not Found", HTTPVersion10, 404, 4, "Not Found"},
      {"HTTP/1.1 499", HTTPVersion11, 499, 4, ""},
      {"HTTP/2 200 OK", HTTPVersionUnknown, -1, 0, ""},
      {"http/1.1 503 Service Unavailable", HTTPVersion11, 503, 5, "Service Unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    THTTPMessage message;
    ASSERT_GT(Parse(std::string(c.line) + "\r\n\r\n", message), 0);
    EXPECT_EQ(message.Version, c.version);
    EXPECT_EQ(message.StatusNumber, c.number);
    EXPECT_EQ(message.StatusClass, c.statusClass);
    EXPECT_EQ(message.StatusText, c.text);
  }
}

TEST(HTTPMessageParse, RequestLineAndLineEnds) {
  THTTPMessage message;
  EXPECT_EQ(Parse("GET /Mobile%20Devices/x+y HTTP/1.1\nReferer: a\nRefer: b\nHost: h\n\n", message), 64);
  EXPECT_EQ(message.MessageKind, HTTPMessageRequest);
  EXPECT_EQ(message.Method, THTTPRequestMethod::rmGet);
  EXPECT_EQ(message.URI, "/Mobile Devices/x y");
  ASSERT_EQ(message.RequestHeaders.size(), 2u);
  EXPECT_EQ(message.RequestHeaders[0].Field, THTTPRequestHeaderField::qfRefer);
  EXPECT_EQ(message.RequestHeaders[0].FieldValue, "b");

  // A lone CR ends a line: the header is complete at the second CR.
  EXPECT_EQ(Parse("HTTP/1.1 204 No Content\r\rrest", message), 25);
  EXPECT_EQ(message.Status, 204);

  EXPECT_EQ(Parse("GET /x HTTP/3.0\r\n\r\n", message), 19);
  EXPECT_EQ(message.Method, THTTPRequestMethod::rmUnknown);
  EXPECT_EQ(message.URI, "");
  EXPECT_EQ(Parse("POST /x\r\n\r\n", message), 11);
  EXPECT_EQ(message.Method, THTTPRequestMethod::rmUnknown);
  EXPECT_EQ(Parse("", message), -1);
}

TEST(HTTPMessageParse, Challenges) {
  THTTPMessage message;
  ASSERT_GT(Parse("HTTP/1.1 401 Unauthorized\r\n"
                  "WWW-Authenticate: Basic realm=\"a\"\r\n"
                  "WWW-Authenticate: Digest realm=\"b\", nonce=\"n\"\r\n"
                  "WWW-Authenticate: Negotiate abc\r\n"
                  "WWW-Authenticate: NoBlank\r\n\r\n",
                  message),
            0);
  ASSERT_EQ(message.Authentication.Count(), 2u);
  EXPECT_EQ(message.Authentication[0].AuthenticationType, THTTPAuthenticationType::atBasic);
  EXPECT_EQ(message.Authentication.Default().AuthenticationType, THTTPAuthenticationType::atDigest);
  EXPECT_EQ(message.Authentication.Default().AuthenticationChallenge, "realm=\"b\", nonce=\"n\"");
  EXPECT_EQ(message.ResponseHeaders.size(), 4u);

  THTTPAuthenticationHeaders headers;
  EXPECT_EQ(headers.Default().AuthenticationType, THTTPAuthenticationType::atBasic);
  EXPECT_EQ(headers.Default().AuthenticationChallenge, "");
  headers.Add(THTTPAuthenticationType::atBasic, "realm=x");
  headers.PreferredType = THTTPAuthenticationType::atBasic;
  headers.Add(THTTPAuthenticationType::atDigest, "realm=y");
  EXPECT_EQ(headers.Default().AuthenticationChallenge, "realm=x");
  EXPECT_EQ(headers.IndexOf(THTTPAuthenticationType::atDigest), 1);
  EXPECT_EQ(headers.IndexOf(THTTPAuthenticationType::atUnknown), -1);
}

}  // namespace
}  // namespace roamlens
