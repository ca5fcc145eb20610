/*
 * Tests the HTTP API server base through a small subclass with four endpoints, over loopback with
 * a curl client and a raw socket client. The tests cover creating authentication sessions and
 * answering their MD5 challenge, and session expiry on a manual tick counter that wraps. They also
 * cover the shared timer's sweep, path and query parsing, the text of response parameters, and
 * multipart framing. Further tests stop a running stream, guard dispatch behind a required
 * session, and set up TLS from plain PEM files or from an encrypted certificate store. Tests that
 * switch to manual ticks get the system source back in TearDown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "../platform/http_server/HTTPTestSupport.h"
#include "UBaseHTTPApiServer.h"
#include "UResponseParameters.h"
#include "UTemporaryFolder.h"
#include "UText.h"
#include "UCommParams.h"
#include "UFuncoesCrypt.h"
#include "UMessageLoop.h"
#include "UTicks.h"
#include "UTimers.h"

namespace roamlens {
namespace {

using testing::TCurlClient;
using testing::TRawClient;

// Upper-case hex of the MD5 digest: 16 bytes give 32 characters. hex holds two digits plus the
// terminator. The authentication data is this digest of nonce + ":" + user + ":" + password, which
// with no credentials set is nonce + "::".
std::string Md5Upper(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < size; ++i) {
    snprintf(hex, sizeof(hex), "%02X", digest[i]);
    out += hex;
  }
  return out;
}

// A concrete API with a few endpoints that exercise the base's helpers.
class TTestApiServer : public TBaseHTTPApiServer {
public:
  // Set once the endless stream has begun, so the test deactivates the server only while the
  // handler is inside its write loop.
  std::promise<void> StreamStarted;

protected:
  // Returning false makes the base answer 404 with an empty body. Once the command segment is
  // popped, Segments holds what remains. For /SERVER/GetInfo/anything/ that is "anything" and the
  // empty segment after the trailing slash, hence REST=2.
  bool Dispatch(const std::string& Command, TPathSegments& Segments, THTTPServerContext& AContext,
                THTTPServerRequest& ARequestInfo, THTTPServerResponse& AResponseInfo) override {
    std::string segment;
    PopPathSegment(Segments, segment);
    if (AnsiSameText(Command, "Server") && AnsiSameText(segment, "GetInfo")) {
      TResponseParameters answer;
      answer.AddStringParam("REST", std::to_string(Segments.size()));
      answer.AddBooleanParam("TLS", AContext.IsTLS());
      answer.WriteResponse(AResponseInfo);
      return true;
    }
    if (AnsiSameText(Command, "Echo")) {
      TResponseParameters answer;
      // A found value is wrapped in brackets, so an empty value ("[]") differs from a missing one
      // ("absent").
      for (const char* name : {"DeviceName", "Password", "Media", "b"}) {
        std::string value;
        bool found = GetParam(ARequestInfo, name, value);
        answer.AddStringParam(name, found ? "[" + value + "]" : "absent");
      }
      answer.WriteResponse(AResponseInfo);
      return true;
    }
    if (AnsiSameText(Command, "Stream")) {
      BeginMultipartStream(AContext, AResponseInfo);
      WriteMultipartPart("image/jpeg", "abc", 3, AResponseInfo);
      // A part with no data is still written, as headers with Content-Length 0.
      WriteMultipartPart("application/event", nullptr, 0, AResponseInfo);
      return true;
    }
    if (AnsiSameText(Command, "Endless")) {
      BeginMultipartStream(AContext, AResponseInfo);
      StreamStarted.set_value();
      // The loop ends only when a write fails, for instance when deactivation closes the
      // connection. The handler then returns normally.
      std::string frame(32768, 'f');
      try {
        while (true) WriteMultipartPart("image/jpeg", frame.data(), frame.size(), AResponseInfo);
      } catch (const EHTTPWriteError&) {
      }
      return true;
    }
    return false;
  }
};

class BaseHTTPApiServerTest : public ::testing::Test {
protected:
  TTestApiServer Server;
  TCurlClient Client;

  // Authentication is off by default so endpoints answer without a session.
  // RequiredSessionGuardsDispatch turns it on.
  void SetUp() override {
    Server.BindAddressV4 = "127.0.0.1";
    Server.BindAddressV6 = "::1";
    Server.AuthRequired = false;
  }
  void TearDown() override { TickSource::UseSystem(); }

  void Activate() {
    Server.SetActive(true);
    ASSERT_TRUE(Server.Active());
    ASSERT_NE(Server.BoundPort(), 0);
  }
  std::string URL(const std::string& path) { return "http://127.0.0.1:" + std::to_string(Server.BoundPort()) + path; }
  testing::TCurlResult Get(const std::string& path) { return Client.Request(URL(path)); }
};

std::string ValueOf(const std::string& body, const std::string& name) {
  size_t at = body.find(name + "=");
  if (at == std::string::npos) return "<none>";
  size_t end = body.find("\r\n", at);
  return body.substr(at + name.size() + 1, end - at - name.size() - 1);
}

// Session IDs start at 1 and rise by one per creation. The command name is matched without regard
// to case, and each nonce is 32 upper-case hex digits, different per session.
TEST_F(BaseHTTPApiServerTest, SessionsAndTheAuthenticationAnswers) {
  Activate();
  auto first = Get("/CreateAuthSession");
  auto second = Get("/createauthsession");
  EXPECT_EQ(first.Status, 200);
  EXPECT_EQ(ValueOf(first.Body, "ID"), "1");
  EXPECT_EQ(ValueOf(second.Body, "ID"), "2");
  std::string nonce = ValueOf(first.Body, "NONCE");
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(nonce, ValueOf(second.Body, "NONCE"));
  EXPECT_EQ(first.Body, "ID=1\r\nNONCE=" + nonce + "\r\n");

  std::string good = Md5Upper(nonce + "::");
  std::string lower = good;
  // The server accepts the digest in lower case as well, in either parameter order, and under the
  // TelvarisAuthentication path.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string path;
    long status;
    std::string reason;
    std::string body;
  };
  // A wrong or missing digest gives 499 and an unknown session gives 498. A session number that is
  // not numeric or does not fit gives 400, and 0 or a negative number gives 404 with an empty
  // body.
  const Case cases[] = {
      {"/Authentication?AuthSession=1&AuthData=" + good, 200, "OK", "OK"},
      {"/TelvarisAuthentication?AuthData=" + lower + "&AuthSession=1", 200, "OK", "OK"},
      {"/Authentication?AuthSession=1&AuthData=" + Md5Upper(nonce + ":x:"), 499, "Unknown Response Code", "Invalid session auth"},
      {"/Authentication?AuthSession=1", 499, "Unknown Response Code", "Invalid session auth"},
      {"/Authentication?AuthSession=99&AuthData=" + good, 498, "Unknown Response Code", "Invalid session ID"},
      {"/Authentication?AuthSession=abc", 400, "Bad Request", "Bad Request"},
      {"/Authentication?AuthSession=99999999999", 400, "Bad Request", "Bad Request"},
      {"/Authentication", 400, "Bad Request", "Bad Request"},
      {"/Authentication?AuthSession=0", 404, "Not Found", ""},
      {"/Authentication?AuthSession=-3", 404, "Not Found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = Get(c.path);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.Reason, c.reason);
    EXPECT_EQ(result.Body, c.body);
  }
  EXPECT_EQ(Get("/Authentication?AuthSession=0").Header("Content-Length"), "0");

  // With credentials set, the digest covers them.
  Server.SetCredentials("admin", "secret");
  // After SetCredentials the digest over empty credentials fails with 499 on the same session.
  EXPECT_EQ(Get("/Authentication?AuthSession=1&AuthData=" + good).Status, 499);
  EXPECT_EQ(Get("/Authentication?AuthSession=1&AuthData=" + Md5Upper(nonce + ":admin:secret")).Status, 200);
}

TEST_F(BaseHTTPApiServerTest, IdleSessionsExpireAndUseKeepsThemAlive) {
  // The counter starts 20000 ms before it wraps. After 30000 ms it reads 9999, which is when
  // session 1 is last used.
  TickSource::UseManual(4294967295u - 20000);  // the counter wraps while the sessions live
  Activate();
  std::string nonce1 = ValueOf(Get("/CreateAuthSession").Body, "NONCE");
  ValueOf(Get("/CreateAuthSession").Body, "NONCE");
  THTTPAuthSessionList& sessions = Server.Sessions();

  TickSource::Advance(30000);  // the counter wraps here
  EXPECT_EQ(Get("/Authentication?AuthSession=1&AuthData=" + Md5Upper(nonce1 + "::")).Status, 200);
  TickSource::Advance(30001);
  // Session 2 was made before the wrap, so its elapsed time counts one less: 60000, not yet expired.
  sessions.RemoveExpiredSessions();
  EXPECT_EQ(sessions.Count(), 2u);
  // At 60001 ms session 2 is removed, so a session expires only once more than 60000 ms have
  // passed since its last use.
  TickSource::Advance(1);
  sessions.RemoveExpiredSessions();
  EXPECT_EQ(sessions.Count(), 1u);
  // An expired session answers 498, the same as one that never existed.
  EXPECT_EQ(Get("/Authentication?AuthSession=2&AuthData=x").Status, 498);
  TickSource::Advance(29998);  // session 1: 60000 ms since its last use
  sessions.RemoveExpiredSessions();
  EXPECT_EQ(sessions.Count(), 1u);
  TickSource::Advance(1);
  sessions.RemoveExpiredSessions();
  EXPECT_EQ(sessions.Count(), 0u);
  EXPECT_EQ(Get("/Authentication?AuthSession=1&AuthData=" + Md5Upper(nonce1 + "::")).Status, 498);
  // Numbers are not reused, also across a restart.
  Server.SetActive(false);
  Activate();
  // Session numbers continue at 3 after deactivation and reactivation.
  EXPECT_EQ(ValueOf(Get("/CreateAuthSession").Body, "ID"), "3");
}

// The shared timer sweeps every 5000 ms. The removal happens only when the engine ticks and the
// message loop processes pending messages, which is why the count still reads 1 just after the
// clock advances.
TEST(HTTPAuthSessionList, TheSharedTimerSweepsEveryFiveSeconds) {
  TickSource::UseManual(0);
  TSharedTimerEngine engine(false);
  {
    THTTPAuthSessionList sessions(&engine);
    engine.Tick();  // takes the timer in
    sessions.CreateSession();
    TickSource::Advance(5000);
    engine.Tick();
    TMessageLoop::Current().ProcessPending();
    EXPECT_EQ(sessions.Count(), 1u);
    TickSource::Advance(56000);  // the session is now 61000 ms old; the next sweep is due
    EXPECT_EQ(sessions.Count(), 1u);
    engine.Tick();
    TMessageLoop::Current().ProcessPending();
    EXPECT_EQ(sessions.Count(), 0u);
  }
  // The session list is destroyed first; one more tick lets the engine free its timer before the
  // system tick source is restored.
  engine.Tick();  // frees the released timer
  TickSource::UseSystem();
}

// Both segments are matched without regard to case. An encoded slash splits segments just as a
// plain one does. A leading double slash makes the command empty, so the request answers 404.
// Unknown paths answer 404 with an empty body and Content-Length 0.
TEST_F(BaseHTTPApiServerTest, PathAndQueryRules) {
  Activate();
  struct Case {
    std::string path;
    long status;
    std::string rest;  // segments left after the handler's own
  };
  const Case cases[] = {
      {"/Server/GetInfo", 200, "0"},
      {"/server/getinfo", 200, "0"},
      {"/SERVER/GetInfo/anything/", 200, "2"},
      {"/Server%2FGetInfo", 200, "0"},
      {"/Server", 404, ""},
      {"/", 404, ""},
      {"/Unknown/GetInfo", 404, ""},
      {"//Server/GetInfo", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = Get(c.path);
    EXPECT_EQ(result.Status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(ValueOf(result.Body, "REST"), c.rest);
    } else {
      EXPECT_EQ(result.Body, "");
      EXPECT_EQ(result.Header("Content-Length"), "0");
    }
  }

  // Names match without regard to case, and %20 and + both decode to a space. "Password=" gives an
  // empty value while a bare "Media" is absent. Escapes are decoded before the query is split, so
  // a%3D1%26b=x%3Dy yields b with value x=y.
  auto echo = Get("/Echo?devicename=My%20Phone+2&Password=&Media&a%3D1%26b=x%3Dy");
  EXPECT_EQ(echo.Body, "DeviceName=[My Phone 2]\r\nPassword=[]\r\nMedia=absent\r\nb=[x=y]\r\n");
  // Names and values are trimmed of spaces, and the empty pair between && is skipped.
  auto spaced = Get("/Echo?%20DeviceName%20=%20Cam%20&&Password");
  EXPECT_EQ(spaced.Body, "DeviceName=[Cam]\r\nPassword=absent\r\nMedia=absent\r\nb=absent\r\n");
}

TEST(ResponseParameters, LineForms) {
  TResponseParameters parameters;
  parameters.AddStringParam("VERSION", "7.4.2.0");
  parameters.AddIntegerParam("NEG", -12);
  parameters.AddBooleanParam("ON", true);
  parameters.AddBooleanParam("OFF", false);
  parameters.AddStringParam("", "value alone");
  parameters.AddStringParam("", "");
  parameters.AddStringParam("EMPTY", "");
  // Booleans are written as TRUE and FALSE, and an empty value still gets "NAME=". An empty name
  // writes the value alone, and an empty name with an empty value writes no line at all.
  EXPECT_EQ(parameters.MakeResponseText(), "VERSION=7.4.2.0\r\nNEG=-12\r\nON=TRUE\r\nOFF=FALSE\r\nvalue alone\r\nEMPTY=\r\n");
  THTTPServerResponse response;
  response.ResponseNo = 404;
  parameters.WriteResponse(response);
  // WriteResponse sets the status to 200 whatever it was before.
  EXPECT_EQ(response.ResponseNo, 200);
  EXPECT_EQ(response.ContentText, parameters.MakeResponseText());
}

// The raw client sees the exact bytes. The header carries the boundary and no Content-Length, and
// each part is a boundary line, type, length and blank line, followed by the data with no CRLF
// after it.
TEST_F(BaseHTTPApiServerTest, MultipartFraming) {
  Activate();
  TRawClient raw(Server.BoundPort());
  ASSERT_TRUE(raw.Send("GET /Stream HTTP/1.1\r\n\r\n"));
  std::string all = raw.ReadToClose();
  size_t bodyStart = all.find("\r\n\r\n");
  ASSERT_NE(bodyStart, std::string::npos);
  std::string head = all.substr(0, bodyStart + 4);
  EXPECT_EQ(head.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_NE(head.find("\r\nContent-Type: multipart/x-mixed-replace; boundary=--TelvarisBoundary\r\n"), std::string::npos);
  EXPECT_EQ(head.find("Content-Length"), std::string::npos);
  EXPECT_EQ(all.substr(head.size()),
            "--TelvarisBoundary\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\nabc"
            "--TelvarisBoundary\r\nContent-Type: application/event\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(BaseHTTPApiServerTest, DeactivatingEndsARunningStream) {
  Activate();
  TRawClient raw(Server.BoundPort());
  ASSERT_TRUE(raw.Send("GET /Endless HTTP/1.1\r\n\r\n"));
  // Waiting here ensures SetActive(false) runs while the handler is still writing. The call
  // returns with the server inactive and its port cleared.
  Server.StreamStarted.get_future().wait();
  Server.SetActive(false);
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Server.BoundPort(), 0);
}

// With sessions required, a request without AuthSession gives 400 and session 0 gives 401 with an
// empty body. An unknown session gives 498, and only a valid digest reaches Dispatch.
TEST_F(BaseHTTPApiServerTest, RequiredSessionGuardsDispatch) {
  Server.AuthRequired = true;
  Activate();
  EXPECT_EQ(Get("/Server/GetInfo").Status, 400);
  auto refused = Get("/Server/GetInfo?AuthSession=0");
  EXPECT_EQ(refused.Status, 401);
  EXPECT_EQ(refused.Body, "");
  EXPECT_EQ(Get("/Server/GetInfo?AuthSession=5").Status, 498);
  std::string nonce = ValueOf(Get("/CreateAuthSession").Body, "NONCE");
  auto passed = Get("/Server/GetInfo?AuthSession=1&AuthData=" + Md5Upper(nonce + "::"));
  EXPECT_EQ(passed.Status, 200);
  EXPECT_EQ(passed.Body, "REST=0\r\nTLS=FALSE\r\n");
}

// A private folder with the PEM files, removed afterwards.
class TKeyFolder {
public:
  void Write(const std::string& name, const std::string& text) {
    // O_EXCL and O_NOFOLLOW make the ASSERT fail if the name already exists or is a symbolic link.
    // Mode 0600 keeps the key readable by the owner only.
    int fd = open(Folder.File(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  // Folder is declared before Path, so it already exists when Path is bound to its folder name.
  const testkit::TTemporaryFolder Folder{"http-keys"};
  const std::string& Path = Folder.Path();
};

TEST_F(BaseHTTPApiServerTest, TLSPortFromTheKeyFiles) {
  TKeyFolder keys;
  auto certificate = testing::MakeTestCertificate();
  keys.Write("SSLCert", certificate.CertificatePEM);
  keys.Write("SSLKey", certificate.PrivateKeyPEM);
  Server.KeysDir = keys.Path;
  // The client trusts the generated certificate as its CA. The plain port keeps answering beside
  // the TLS one and reports TLS=FALSE.
  Server.Start(true);  // TLS port 0: the system picks one
  ASSERT_TRUE(Server.Active());
  ASSERT_NE(Server.BoundSSLPort(), 0);
  Client.CAPEM = certificate.CertificatePEM;
  auto secure = Client.Request("https://127.0.0.1:" + std::to_string(Server.BoundSSLPort()) + "/Server/GetInfo");
  ASSERT_EQ(secure.Code, CURLE_OK) << curl_easy_strerror(secure.Code);
  EXPECT_EQ(ValueOf(secure.Body, "TLS"), "TRUE");
  EXPECT_EQ(ValueOf(Get("/Server/GetInfo").Body, "TLS"), "FALSE");
}

TEST_F(BaseHTTPApiServerTest, TLSKeysFromTheCertificateStore) {
  TKeyFolder keys;
  auto certificate = testing::MakeTestCertificate();
  auto decoy = testing::MakeTestCertificate();
  auto bytes = [](const std::string& text) { return TBytes(text.begin(), text.end()); };
  TCommParams params;
  params.CreateIntegerParam("Version", 1);
  params.CreateBytesParam("SSLKey", bytes(certificate.PrivateKeyPEM));
  params.CreateBytesParam("SSLCert", bytes(certificate.CertificatePEM));
  params.CreateBytesParam("SSLRootCert", TBytes());
  // The store is the serialized parameters, encrypted with the store password. The client trusts
  // only the store's certificate, so a successful handshake shows that the decoy PEM files were
  // ignored.
  TBytes store = TCrypt::Encrypt(params.Serialize(), TCryptSecrets::StorePassword(), ctRijndael, htSHA512);
  keys.Write("SSLCertificate.qcf", std::string(store.begin(), store.end()));
  // The store wins over plain PEM files beside it.
  keys.Write("SSLCert", decoy.CertificatePEM);
  keys.Write("SSLKey", decoy.PrivateKeyPEM);
  Server.KeysDir = keys.Path;
  Server.Start(true);
  ASSERT_NE(Server.BoundSSLPort(), 0);
  Client.CAPEM = certificate.CertificatePEM;
  auto secure = Client.Request("https://127.0.0.1:" + std::to_string(Server.BoundSSLPort()) + "/Server/GetInfo");
  ASSERT_EQ(secure.Code, CURLE_OK) << curl_easy_strerror(secure.Code);
  EXPECT_EQ(ValueOf(secure.Body, "TLS"), "TRUE");
}

TEST_F(BaseHTTPApiServerTest, MissingCertificateFallsBackToThePlainPort) {
  TKeyFolder keys;
  Server.KeysDir = keys.Path;
  // The empty key folder makes the TLS set-up fail before any bind. The server stays active on its
  // plain port, and BoundSSLPort reads 0.
  Server.SSLPort = 1;  // never bound: the TLS set-up fails first
  Activate();
  EXPECT_EQ(Server.BoundSSLPort(), 0);
  EXPECT_EQ(Get("/Server/GetInfo").Status, 200);

  // A plain port that is taken leaves the server inactive.
  TTestApiServer second;
  second.BindAddressV4 = "127.0.0.1";
  second.BindAddressV6 = "";
  // The second server asks for the port the first already holds, so activation fails.
  second.Port = Server.BoundPort();
  second.SetActive(true);
  EXPECT_FALSE(second.Active());
}

}  // namespace
}  // namespace roamlens
