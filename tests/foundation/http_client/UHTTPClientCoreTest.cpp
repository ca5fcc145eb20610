#include "UHTTPClientCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GzipTestHelpers.h"
#include "UFuncoes.h"

namespace roamlens {
namespace {

std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }
TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// One line per action: D<kind>:<status>:<data>, S:<bytes>, C/R<host>:<port>[s], X (close), x (posted
// close), P (posted send).
std::string Render(const std::vector<THTTPClientAction>& Actions) {
  std::string out;
  for (const THTTPClientAction& a : Actions) {
    if (!out.empty()) out += " ";
    switch (a.Kind) {
      case THTTPClientActionKind::akDeliver:
        out += "D" + std::to_string(a.DeliveryKind) + ":" + std::to_string(a.Header.StatusNumber) + ":" +
               (a.Header.StatusNumber >= 498 ? a.Header.StatusText : Str(a.Data));
        break;
      case THTTPClientActionKind::akSend:
        out += "S";
        break;
      case THTTPClientActionKind::akConnect:
      case THTTPClientActionKind::akReconnect:
        out += (a.Kind == THTTPClientActionKind::akConnect ? "C" : "R") + a.Host + ":" + std::to_string(a.Port) +
               (a.UseSSL ? "s" : "");
        break;
      case THTTPClientActionKind::akDisconnect:
        out += "X";
        break;
      case THTTPClientActionKind::akDisconnectDelayed:
        out += "x";
        break;
      case THTTPClientActionKind::akSendRequestDelayed:
        out += "P";
        break;
    }
  }
  return out;
}

THTTPRequestData Get(std::string Path) {
  THTTPRequestData r;
  r.Method = THTTPRequestMethod::rmGet;
  r.Path = std::move(Path);
  return r;
}

// A core that has sent a request to Host and awaits the response.
struct TClient {
  THTTPClientSettings Settings;
  THTTPClientCore Core{Settings};

  explicit TClient(std::string Host = "cam.test", int32_t Port = 80, bool UseSSL = false) {
    Core.SetHost(std::move(Host));
    Core.SetPort(Port);
    Core.SetUseSSL(UseSSL);
  }

  // The text the request put on the wire, "" when nothing was sent.
  std::string Send(THTTPRequestData Request) {
    Core.StartRequest(std::move(Request));
    Core.SendRequest();
    return SentText();
  }

  std::string SentText() {
    std::string sent;
    for (const auto& a : Core.TakeActions()) {
      if (a.Kind == THTTPClientActionKind::akSend) sent = a.Bytes;
    }
    return sent;
  }

  std::string Feed(std::string_view Bytes, bool Close = false) {
    if (!Bytes.empty()) Core.DataReceived(reinterpret_cast<const uint8_t*>(Bytes.data()), static_cast<int32_t>(Bytes.size()));
    if (Close) Core.SocketClosed();
    return Render(Core.TakeActions());
  }

  // The reconnect that a redirect or a challenge asked for, up to the rewritten request.
  std::string Reconnected() {
    Core.SocketClosed();
    Core.SocketConnected(0);
    (void)Core.TakeActions();
    Core.SendRequest();
    return SentText();
  }
};

// ---- Request writer -----------------------------------------------------------------------------

TEST(HTTPRequestWriter, EachMethodWritesItsLinesInItsOrder) {
  struct TRow {
    THTTPRequestMethod Method;
    const char* Data;  // nullptr: DataAssigned false
    uint8_t ConnectionMode;
    bool Basic;
    const char* Expected;
  };
  const TRow rows[] = {
      {THTTPRequestMethod::rmGet, nullptr, 0, false,
       "GET /p?q=1 HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nX-A: 1\r\n"
       "Connection: Close\r\nCache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmGet, "abc", 1, true,
       "GET /p?q=1 HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Telvaris\r\nContent-Length: 3\r\nHost: cam.test\r\n"
       "Authorization: Basic dXNlcjpwYXNz\r\nX-A: 1\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\nabc"},
      {THTTPRequestMethod::rmPost, nullptr, 2, false,
       "POST /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nContent-Length: 9999999\r\nX-A: 1\r\n"
       "Connection: \r\nCache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmPost, "body", 0, true,
       "POST /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nContent-Length: 4\r\n"
       "Authorization: Basic dXNlcjpwYXNz\r\nX-A: 1\r\nConnection: Close\r\nCache-Control: no-cache\r\n\r\nbody"},
      {THTTPRequestMethod::rmPut, "12", 1, false,
       "PUT /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nContent-Length: 2\r\nX-A: 1\r\n"
       "Connection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n12"},
      {THTTPRequestMethod::rmPatch, nullptr, 0, false,
       "PATCH /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nContent-Length: 0\r\nX-A: 1\r\n"
       "Connection: Close\r\nCache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmDelete, nullptr, 0, true,
       "DELETE /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
       "X-A: 1\r\nConnection: Close\r\nCache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmSubscribe, nullptr, 2, false,
       "SUBSCRIBE /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nX-A: 1\r\nConnection: \r\n"
       "Cache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmRenew, nullptr, 0, false,
       "RENEW /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nX-A: 1\r\nConnection: Close\r\n"
       "Cache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmUnsubscribe, nullptr, 0, false,
       "UNSUBSCRIBE /p?q=1 HTTP/1.1\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\nX-A: 1\r\nConnection: Close\r\n"
       "Cache-Control: no-cache\r\n\r\n"},
      {THTTPRequestMethod::rmOptions, nullptr, 0, true, ""},
      {THTTPRequestMethod::rmHead, nullptr, 0, false, ""},
      {THTTPRequestMethod::rmTrace, nullptr, 0, false, ""},
      {THTTPRequestMethod::rmConnect, "x", 0, false, ""},
  };
  for (const TRow& row : rows) {
    // The host is a URL with a port: only its host goes into the Host line.
    TClient c("http://cam.test:8080/ignored");
    c.Settings.ConnectionMode = row.ConnectionMode;
    if (row.Basic) {
      c.Core.SetUsername("user");
      c.Core.SetPassword("pass");
      c.Settings.AuthenticationType = THTTPAuthenticationType::atBasic;
    }
    THTTPRequestData r;
    r.Method = row.Method;
    r.Path = "/p?q=1";
    r.Headers = {"X-A: 1"};
    if (row.Data) {
      r.Data = Bytes(row.Data);
      r.DataAssigned = true;
    }
    EXPECT_EQ(c.Send(r), row.Expected) << HTTPMethodToStr(row.Method);
    const bool sent = *row.Expected != 0;
    EXPECT_EQ(c.Core.State(), sent ? HTTPClientState::AwaitingHeader : HTTPClientState::Disconnected);
    EXPECT_EQ(c.Core.Pending().Method, sent ? THTTPRequestMethod::rmUnknown : row.Method);
  }
  // Nothing is written without a method or a path.
  TClient c;
  EXPECT_EQ(c.Send(Get("")), "");
}

TEST(HTTPRequestWriter, DigestAnswersTheAcceptedChallengeWithCountingNonces) {
  TClient c;
  c.Core.SetUsername("user");
  c.Core.SetPassword("pass");
  EXPECT_EQ(c.Send(Get("/dir/x")).find("Authorization"), std::string::npos);  // no challenge yet
  const std::string challenge = "realm=\"cams\", nonce=\"abc\", qop=\"auth\", opaque=\"op\"";
  EXPECT_EQ(c.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"b\"\r\n"
                   "WWW-Authenticate: Digest " + challenge + "\r\nContent-Length: 0\r\n\r\n"),
            "Rcam.test:80");
  THTTPDigestAuthentication expected;
  expected.UserName = "user";
  expected.Password = "pass";
  ASSERT_TRUE(expected.SetChallenge(challenge));
  const std::string first = expected.MakeAuthorizationHeader(THTTPRequestMethod::rmGet, "/dir/x");
  EXPECT_NE(first.find("nc=00000001"), std::string::npos);
  EXPECT_EQ(c.Reconnected(),
            "GET /dir/x HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Telvaris\r\nHost: cam.test\r\n" + first +
                "\r\nConnection: Close\r\nCache-Control: no-cache\r\n\r\n");
  EXPECT_EQ(c.Core.AuthRetryCount(), 1);
  EXPECT_EQ(c.Feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), "D1:200:ok");
  // The next request counts on.
  EXPECT_NE(c.Send(Get("/dir/y")).find("nc=00000002"), std::string::npos);
}

// ---- Response reader ----------------------------------------------------------------------------

struct TReaderRow {
  const char* Name;
  std::string Response;
  bool Close;
  std::string Expected;
  bool SplitEveryByte = false;
  uint8_t ConnectionMode = 0;
  bool StreamMode = false;
  uint8_t FinalState = 255;  // 255: not checked
};

std::string Gz(std::string_view s) { return Str(gziptest::Gzip(Bytes(s))); }

std::vector<TReaderRow> ReaderRows() {
  const std::string big(20, 'z');
  const std::string gzBody = Gz("inflated body");
  return {
      {"length in two pieces", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "D1:200:hello", true, 0, false,
       HTTPClientState::Complete},
      {"keep-alive length asks for the next send", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", false, "D1:200:hi P",
       true, 1},
      {"chunked, closing: posted close, delivered at close",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n", true,
       "x D1:200:abcde", true},
      {"chunked, keep-alive: the whole body at the zero chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\na\r\n0123456789\r\n0\r\n\r\n", false, "D2:200:0123456789 P",
       true, 1},
      {"multipart without part lengths, boundary without hyphens",
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=\"frame\"\r\n\r\n"
       "--frame\r\nContent-Type: image/jpeg\r\n\r\nAAA\r\n--frame\r\nContent-Type: image/jpeg\r\n\r\nBB\r\n--frame\r\n",
       false, "D0:200: D2:-1:AAA D2:-1:BB", true},
      {"multipart with part lengths",
       "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed;boundary='--b'\r\n\r\n"
       "--b\r\nContent-Length: 4\r\n\r\n\r\n--b\r\n--b\r\nContent-Length: 1\r\n\r\nx\r\n",
       false, "D0:200: D2:-1:\r\n-- D2:-1:x", true},
      {"read until close", "HTTP/1.1 200 OK\r\n\r\nabc", true, "D1:200:abc", true},
      {"keep-alive without length is complete at once", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false,
       "D1:200:"},
      {"stream mode hands each piece over", "HTTP/1.1 200 OK\r\n\r\nabc", false, "D0:200: D2:200:abc", false, 0, true},
      {"header incomplete at close", "HTTP/1.1 200 OK\r\nContent-Len", true, "D0:498:IDS_42001"},
      {"no start line", "garbage\r\n\r\n", false, "D0:498:IDS_42001 X", false, 0, false, HTTPClientState::Failed},
      {"status outside the table", "HTTP/1.1 308 Permanent Redirect\r\n\r\n", false, "D0:498:IDS_42001 X"},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n", false, "D0:498:IDS_42001 X"},
      // Mended: a negative length was taken as a length; lengths beyond 2^31-1 were cut.
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", false, "D0:498:IDS_42001 X", true, 0, false,
       HTTPClientState::Failed},
      {"length beyond 2^31-1", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", false, "D0:498:IDS_42001 X"},
      {"length of 2^31-1 waits", "HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\nabc", false, ""},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n", false, "D0:498:IDS_42001 X"},
      // Mended: size + 2 overflowed.
      {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\nab", false,
       "D0:498:IDS_42001 X", true},
      {"chunk size beyond the receive cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na00001\r\n", false,
       "D0:498:IDS_42001 X"},
      {"gzip complete body", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                 std::to_string(gzBody.size()) + "\r\n\r\n" + gzBody,
       false, "D1:200:inflated body", true},
      // Mended: a body that does not inflate was an empty success.
      {"gzip that does not inflate", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nnope", false,
       "D0:498:IDS_42001 X"},
      {"gzip multipart: header as it is, parts inflated",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
       "Content-Length: " + std::to_string(gzBody.size()) + "\r\n\r\n" + gzBody + "\r\n--b\r\n",
       false, "D0:200: D2:-1:inflated body"},
      {"gzip stream that does not inflate", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\nnot gzip at all", false,
       "D0:200: D0:498:IDS_42001 X", false, 0, true},
      {"empty gzip body", "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", false,
       "D1:204:"},
      {"final 401 without credentials to answer is delivered", "HTTP/1.1 401 Unauthorized\r\n\r\n", false, ""},
  };
}

TEST(HTTPResponseReader, ByteScripts) {
  for (const TReaderRow& row : ReaderRows()) {
    auto run = [&](bool split) {
      TClient c;
      c.Settings.ConnectionMode = row.ConnectionMode;
      c.Settings.StreamMode = row.StreamMode;
      c.Settings.MaxAuthRetries = 0;
      c.Send(Get("/x"));
      std::string out;
      auto add = [&out](const std::string& s) {
        if (!s.empty()) out += (out.empty() ? "" : " ") + s;
      };
      if (split) {
        for (char ch : row.Response) {
          // Nothing more arrives once the client has closed the connection.
          if (c.Core.State() == HTTPClientState::Failed) break;
          add(c.Feed(std::string_view(&ch, 1)));
        }
        add(c.Feed("", row.Close));
      } else {
        add(c.Feed(row.Response, row.Close));
      }
      if (row.FinalState != 255) {
        EXPECT_EQ(c.Core.State(), row.FinalState) << row.Name;
      }
      return out;
    };
    if (std::string(row.Name).rfind("final 401", 0) == 0) {
      EXPECT_EQ(run(false), "D0:401: X") << row.Name;
      continue;
    }
    EXPECT_EQ(run(false), row.Expected) << row.Name;
    if (row.SplitEveryByte) {
      EXPECT_EQ(run(true), row.Expected) << row.Name << " (split at every byte)";
    }
  }
}

TEST(HTTPResponseReader, StreamModeInflatesAGzipBodyAcrossItsPieces) {
  const std::string text(5000, 'q');
  const std::string body = Gz(text + "end");
  TClient c;
  c.Settings.StreamMode = true;
  c.Send(Get("/x"));
  std::string inflated;
  EXPECT_EQ(c.Feed("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n"), "D0:200: D2:200:");
  for (size_t pos = 0; pos <= body.size(); pos += 3) {
    const std::string piece = body.substr(pos, 3);
    c.Core.DataReceived(reinterpret_cast<const uint8_t*>(piece.data()), static_cast<int32_t>(piece.size()));
  }
  for (const auto& a : c.Core.TakeActions()) {
    ASSERT_EQ(a.Kind, THTTPClientActionKind::akDeliver);
    inflated += Str(a.Data);
  }
  EXPECT_EQ(inflated, text + "end");
}

TEST(HTTPResponseReader, TheReceiveCapCoversWaitingBodies) {
  const std::string mebibyte(1 << 20, 'm');
  struct TRow {
    const char* Name;
    std::string Header;
  };
  // Mended: bytes moved to the body buffer escaped the cap, so these grew without end.
  const TRow rows[] = {
      {"header that never ends", "HTTP/1.1 200 OK\r\nX: "},
      {"multipart whose boundary never comes", "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"},
      {"read until close", "HTTP/1.1 200 OK\r\n\r\n"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"length larger than the cap", "HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\n\r\n"},
  };
  for (const TRow& row : rows) {
    TClient c;
    c.Send(Get("/x"));
    std::string out = c.Feed(row.Header);
    const bool chunked = std::string(row.Name) == "chunked";
    const std::string piece = chunked ? "100000\r\n" + mebibyte + "\r\n" : mebibyte;
    for (int i = 0; i < 11 && c.Core.State() != HTTPClientState::Failed; ++i) out += c.Feed(piece);
    EXPECT_EQ(c.Core.State(), HTTPClientState::Failed) << row.Name;
    EXPECT_NE(out.find("D0:498:IDS_42003 X"), std::string::npos) << row.Name << ": " << out.substr(0, 80);
    EXPECT_LE(c.Core.BodySize() + c.Core.ReceivedSize(), HTTPMaxReceiveSize) << row.Name;
  }
}

TEST(HTTPResponseReader, RedirectsFollowAtMostThreeTimes) {
  TClient c;
  c.Send(Get("/a/b/c"));
  // Relative without "/": replaces the last segment. With "/": the new path. Scheme-relative: host and
  // the port of the current scheme.
  EXPECT_EQ(c.Feed("HTTP/1.1 302 Found\r\nLocation: d e\r\n\r\n"), "Rcam.test:80");
  EXPECT_EQ(c.Core.Pending().Path, "/a/b/d%20e");
  EXPECT_EQ(c.Reconnected().substr(0, 24), "GET /a/b/d%20e HTTP/1.1\r");
  EXPECT_EQ(c.Feed("HTTP/1.1 301 Moved\r\nLocation: /top?x=1\r\n\r\n"), "Rcam.test:80");
  EXPECT_EQ(c.Core.Pending().Path, "/top?x=1");
  c.Reconnected();
  EXPECT_EQ(c.Feed("HTTP/1.1 307 Temporary\r\nLocation: //mirror.test:81/m\r\n\r\n"), "Rmirror.test:81");
  EXPECT_EQ(c.Core.Pending().Path, "/m");
  c.Reconnected();
  EXPECT_EQ(c.Core.RedirectCount(), 3);
  EXPECT_EQ(c.Feed("HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n"), "D0:302: X");
  EXPECT_EQ(c.Core.State(), HTTPClientState::Failed);

  TClient s;
  s.Send(Get("/x"));
  EXPECT_EQ(s.Feed("HTTP/1.1 302 Found\r\nLocation: https://secure.test/y\r\n\r\n"), "Rsecure.test:443s");
  // Without following, a 3xx is read as any response.
  TClient n;
  n.Settings.FollowRedirects = false;
  n.Send(Get("/x"));
  EXPECT_EQ(n.Feed("HTTP/1.1 302 Found\r\nLocation: /y\r\nContent-Length: 1\r\n\r\nr"), "D1:302:r");
}

TEST(HTTPResponseReader, AThirdChallengeInARowIsDeliveredAndStops) {
  TClient c;
  c.Core.SetUsername("user");
  const std::string challenge = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n";
  c.Send(Get("/x"));
  EXPECT_EQ(c.Feed(challenge), "Rcam.test:80");
  EXPECT_NE(c.Reconnected().find("Authorization: Basic dXNlcjo=\r\n"), std::string::npos);
  EXPECT_EQ(c.Feed(challenge), "Rcam.test:80");
  c.Reconnected();
  EXPECT_EQ(c.Feed(challenge), "D0:401: X");

  TClient d;
  d.Settings.DeliverUnauthorized = true;
  d.Settings.MaxAuthRetries = 0;
  d.Send(Get("/x"));
  EXPECT_EQ(d.Feed("HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\ndeny"), "D1:401:deny");
}

// Mended: the credentials followed a redirect to any host, and from https down to http.
TEST(HTTPResponseReader, CredentialsStayWithTheOwnersHostAndScheme) {
  struct TRow {
    const char* Name;
    std::string OwnerHost;
    bool OwnerSSL;
    std::string Location;
    bool Authorized;
  };
  const TRow rows[] = {
      {"same host", "cam.test", false, "/next", true},
      {"same host, another port", "cam.test", false, "http://CAM.test:8080/next", true},
      {"upgrade to https", "cam.test", false, "https://cam.test/next", true},
      {"another host", "cam.test", false, "http://elsewhere.test/next", false},
      {"another host, scheme-relative", "cam.test", false, "//elsewhere.test/next", false},
      {"down to http", "cam.test", true, "http://cam.test/next", false},
  };
  for (const TRow& row : rows) {
    for (auto type : {THTTPAuthenticationType::atBasic, THTTPAuthenticationType::atDigest}) {
      TClient c(row.OwnerHost, row.OwnerSSL ? 443 : 80, row.OwnerSSL);
      c.Core.SetUsername("user");
      c.Core.SetPassword("pass");
      c.Send(Get("/x"));
      // A challenge first, so that Digest has one to answer with.
      c.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " +
             std::string(type == THTTPAuthenticationType::atBasic ? "Basic realm=\"r\"" : "Digest realm=\"r\", nonce=\"n\"") +
             "\r\n\r\n");
      ASSERT_NE(c.Reconnected().find("Authorization: "), std::string::npos) << row.Name;
      c.Feed("HTTP/1.1 302 Found\r\nLocation: " + row.Location + "\r\n\r\n");
      const std::string sent = c.Reconnected();
      EXPECT_EQ(sent.find("Authorization") != std::string::npos, row.Authorized) << row.Name << "\n" << sent;
      EXPECT_EQ(c.Core.CredentialsAllowed(), row.Authorized) << row.Name;
      // A challenge there is answered only where the credentials may go.
      const std::string answer = c.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n");
      if (!row.Authorized) {
        EXPECT_EQ(answer, "D0:401: X") << row.Name;
      }
    }
  }
}

// Hardening: once an origin's Digest challenge was accepted, a Basic-only challenge from it is refused.
TEST(HTTPResponseReader, ABasicOnlyChallengeAfterDigestIsNotAnswered) {
  TClient c;
  c.Core.SetUsername("user");
  c.Core.SetPassword("pass");
  c.Settings.MaxAuthRetries = 5;
  c.Send(Get("/x"));
  EXPECT_EQ(c.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n"),
            "Rcam.test:80");
  EXPECT_NE(c.Reconnected().find("Authorization: Digest "), std::string::npos);
  EXPECT_EQ(c.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n"), "D0:401: X");

  // Without an accepted Digest challenge, Basic is answered.
  TClient b;
  b.Core.SetUsername("user");
  b.Send(Get("/x"));
  EXPECT_EQ(b.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n"), "Rcam.test:80");
  b.Reconnected();
  EXPECT_EQ(b.Feed("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n"), "Rcam.test:80");
}

TEST(HTTPResponseReader, ConnectionEventsAndTimeout) {
  TClient c;
  c.Core.StartRequest(Get("/x"));
  c.Core.ConnectAndSend(false);
  EXPECT_EQ(Render(c.Core.TakeActions()), "Ccam.test:80");
  EXPECT_EQ(c.Core.State(), HTTPClientState::Connecting);
  c.Core.DescribeSocketError = [](uint16_t) { return std::string("refused"); };
  c.Core.TranslateText = [](std::string_view id) {
    return id == KIDSConnectionError ? std::string("Connection error: %d (%s) %s %d") : std::string(id);
  };
  c.Core.SocketConnected(10061);
  EXPECT_EQ(Render(c.Core.TakeActions()), "D0:499:Connection error: 10061 (refused) %s %d");
  EXPECT_EQ(c.Core.State(), HTTPClientState::Failed);
  // The close after a failed connect delivers nothing more.
  EXPECT_EQ(c.Feed("", true), "");
  EXPECT_EQ(c.Core.State(), HTTPClientState::Disconnected);

  c.Core.SocketConnected(0);
  EXPECT_EQ(Render(c.Core.TakeActions()), "P");
  c.Core.SendRequest();
  (void)c.Core.TakeActions();
  c.Core.RequestTimerExpired();
  EXPECT_EQ(Render(c.Core.TakeActions()), "D0:499:IDS_42004 X");
  EXPECT_TRUE(c.Core.ResponseSeen());
}

}  // namespace
}  // namespace roamlens
