/*
 * Exercises THTTPServerCore end to end on loopback. Each fixture test installs a Handler, starts
 * the server through StartPlain, and talks to it with TCurlClient for ordinary HTTP or TRawClient
 * for exact bytes, pipelining, and slow, silent or non-reading clients. The server's callback
 * counts calls in Calls before delegating to Handler, so tests can show that requests the server
 * refuses itself never reach the handler. Further cases cover blocking streams, parked streams
 * driven by a THTTPStreamPump subclass and a work signal, the connection cap, timeouts, TLS from
 * PEM in memory, failed starts, and a forked child whose descriptor table is filled.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <openssl/ssl.h>

#include "HTTPTestSupport.h"
#include "UHTTPServerCore.h"
#include "USanitizerBuild.h"
#include "UWaitUntil.h"

namespace roamlens {
namespace {

using testing::MakeTestCertificate;
using testing::TCurlClient;
using testing::TRawClient;
using testkit::WaitDeadline;
using testkit::WaitUntil;

class HTTPServerTest : public ::testing::Test {
protected:
  // Each test assigns it before starting the server; Server's callback reads it on every request.
  THTTPCommandHandler Handler;
  // Atomic because handlers run on server threads while the test thread reads it.
  std::atomic<int> Calls{0};
  // Declared after Handler and Calls, so the server is destroyed before them and its callback
  // never sees them gone.
  THTTPServerCore Server{[this](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    ++Calls;
    Handler(context, request, response);
  }};

  // Both bind addresses are pinned to loopback. ASSERT in a void helper only returns from the
  // helper, so the calling test goes on after a failed start.
  void StartPlain(THTTPServerSettings settings = {}) {
    settings.BindAddressV4 = "127.0.0.1";
    settings.BindAddressV6 = "::1";
    Server.Start(settings);
    ASSERT_TRUE(Server.Active());
    ASSERT_NE(Server.Port(), 0);
  }
  std::string URL(const std::string& path) { return "http://127.0.0.1:" + std::to_string(Server.Port()) + path; }
};

TEST_F(HTTPServerTest, HandlerSetsStatusReasonHeadersAndBody) {
  // Each path sets a different part of the response, so one connection checks explicit codes, the
  // default page, a code with no known text, and custom headers.
  Handler = [](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    if (request.Document == "/missing") {
      response.ResponseNo = 499;
      response.ResponseText = "Device not found";
      response.ContentLength = 0;
      return;
    }
    // Leaving the response untouched must yield the default 200 page checked below.
    if (request.Document == "/default") return;
    if (request.Document == "/unknown-code") {
      // A code with no text of its own gets "Unknown Response Code" from the server.
      response.ResponseNo = 498;
      response.ContentText = "Invalid session ID";
      return;
    }
    response.CustomHeaders.emplace_back("X-Peer", context.PeerAddress());
    // The CR LF inside the value must not start a new header: the test expects each to become a
    // space, so no "Injected" header appears.
    response.CustomHeaders.emplace_back("X-Split", "a\r\nInjected: yes");
    response.ContentText = request.Command + " " + request.Document + "?" + request.QueryParams + " " + request.UserAgent();
  };
  StartPlain();
  TCurlClient client;

  // The body shows the target is passed on undecoded: "GET" + " " + "/Server/Get%20Info" + "?" +
  // "a=1&b=%2B" + " " + the agent rebuilds the raw request.
  auto result = client.Request(URL("/Server/Get%20Info?a=1&b=%2B"), "GET", nullptr, {"User-Agent: Telvaris"});
  ASSERT_EQ(result.Code, CURLE_OK);
  EXPECT_EQ(result.Status, 200);
  EXPECT_EQ(result.Reason, "OK");
  EXPECT_EQ(result.Body, "GET /Server/Get%20Info?a=1&b=%2B Telvaris");
  EXPECT_EQ(result.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(result.Header("X-Peer"), "127.0.0.1");
  EXPECT_EQ(result.Header("X-Split"), "a  Injected: yes");
  EXPECT_EQ(result.Header("Injected"), "<none>");

  result = client.Request(URL("/missing"));
  EXPECT_EQ(result.Status, 499);
  EXPECT_EQ(result.Reason, "Device not found");
  EXPECT_EQ(result.Header("Content-Length"), "0");
  EXPECT_EQ(result.Body, "");

  result = client.Request(URL("/default"));
  EXPECT_EQ(result.Status, 200);
  EXPECT_EQ(result.Body, "<HTML><BODY><B>200 OK</B></BODY></HTML>");

  result = client.Request(URL("/unknown-code"));
  EXPECT_EQ(result.Status, 498);
  EXPECT_EQ(result.Reason, "Unknown Response Code");
  EXPECT_EQ(result.Body, "Invalid session ID");
}

TEST_F(HTTPServerTest, KeepAliveHeadPostAndOtherMethods) {
  Handler = [](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    TBytes body;
    // 1 MiB is well above the 100000-byte POST, so every request here reads its whole body.
    EXPECT_TRUE(context.ReadBody(1 << 20, body));
    response.ContentText = request.Command + ":" + std::to_string(body.size());
  };
  StartPlain();
  TCurlClient client;
  auto first = client.Request(URL("/a"));
  EXPECT_EQ(first.Body, "GET:0");
  // One connection opened by the first request and none by the two after it show keep-alive across
  // GET, POST and HEAD.
  EXPECT_EQ(first.NewConnections, 1);
  std::string body(100000, 'x');
  auto post = client.Request(URL("/b"), "POST", &body);
  EXPECT_EQ(post.Body, "POST:100000");
  EXPECT_EQ(post.NewConnections, 0);
  auto head = client.Request(URL("/c"), "HEAD");
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "6");  // the length of "HEAD:0"
  EXPECT_EQ(head.Body, "");
  EXPECT_EQ(head.NewConnections, 0);
  EXPECT_EQ(Calls, 3);

  // Three requests in one write on one connection, then one that asks to close.
  TRawClient raw(Server.Port());
  // Three pipelined requests in one write; the POST's 3 body bytes "abc" run straight into "HEAD",
  // so the server must split by Content-Length.
  ASSERT_TRUE(raw.Send("GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcHEAD /3 HTTP/1.1\r\n\r\n"));
  EXPECT_NE(raw.ReadResponse().find("GET:0"), std::string::npos);
  EXPECT_NE(raw.ReadResponse().find("POST:3"), std::string::npos);
  // headOnly, since this reply announces 6 bytes but carries none.
  std::string headAnswer = raw.ReadResponse(true);
  EXPECT_NE(headAnswer.find("Content-Length: 6\r\n"), std::string::npos);
  // HTTP/1.0 with no keep-alive header makes the server close after answering, so ReadToClose
  // ends.
  ASSERT_TRUE(raw.Send("GET /4 HTTP/1.0\r\n\r\n"));
  std::string last = raw.ReadToClose();
  EXPECT_NE(last.find("Connection: close"), std::string::npos);
  EXPECT_NE(last.find("GET:0"), std::string::npos);
  // 3 curl requests plus 4 raw ones.
  EXPECT_EQ(Calls, 7);

  struct Case {
    const char* method;
    const char* status;
  };
  for (const Case& c : {Case{"PUT", "405"}, Case{"DELETE", "405"}, Case{"BREW", "501"}}) {
    TRawClient other(Server.Port());
    ASSERT_TRUE(other.Send(std::string(c.method) + " /x HTTP/1.1\r\n\r\n"));
    std::string answer = other.ReadToClose();
    // Characters 9 to 11 of "HTTP/1.1 405 …" are the status code; Calls staying at 7 shows these
    // methods never reach the handler.
    EXPECT_EQ(answer.substr(9, 3), c.status) << c.method;
  }
  EXPECT_EQ(Calls, 7);
}

TEST_F(HTTPServerTest, EscapingExceptionAnswers500WithItsText) {
  Handler = [](THTTPServerContext&, THTTPServerRequest& request, THTTPServerResponse& response) {
    response.ContentText = "partial";
    // "partial" is set before the throw, so the 500 body shows the set content is dropped in
    // favour of the exception's text.
    if (request.Document == "/throw") throw std::runtime_error("Device list unavailable");
  };
  StartPlain();
  TCurlClient client;
  auto result = client.Request(URL("/throw"));
  EXPECT_EQ(result.Status, 500);
  EXPECT_EQ(result.Body, "Device list unavailable");
  // The connection survives the failure.
  auto next = client.Request(URL("/fine"));
  EXPECT_EQ(next.Body, "partial");
  EXPECT_EQ(next.NewConnections, 0);
}

TEST_F(HTTPServerTest, OversizeRequestsAreRefused) {
  Handler = [](THTTPServerContext& context, THTTPServerRequest&, THTTPServerResponse& response) {
    TBytes body;
    EXPECT_TRUE(context.ReadBody(10 * 1024 * 1024, body));
    response.ContentText = std::to_string(body.size());
  };
  THTTPServerSettings settings;
  // A 2000-byte path passes the 1024-byte request line limit and gives 414; a 5000-byte header
  // passes 4096 bytes of headers and gives 431.
  settings.Connection.Limits.MaxRequestLine = 1024;
  settings.Connection.Limits.MaxHeaderBytes = 4096;
  StartPlain(settings);

  {
    TRawClient raw(Server.Port());
    ASSERT_TRUE(raw.Send("GET /" + std::string(2000, 'a') + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(raw.ReadToClose().substr(0, 12), "HTTP/1.1 414");
  }
  {
    TRawClient raw(Server.Port());
    ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nX-Big: " + std::string(5000, 'b') + "\r\n\r\n"));
    EXPECT_EQ(raw.ReadToClose().substr(0, 12), "HTTP/1.1 431");
  }
  {
    // A body over 10 MiB is refused from its announced length, before any of it arrives.
    TRawClient raw(Server.Port());
    // 10485761 is one byte over 10 MiB; only the head is sent, so the 413 can only come from the
    // announced length.
    ASSERT_TRUE(raw.Send("POST / HTTP/1.1\r\nContent-Length: 10485761\r\n\r\n"));
    std::string answer = raw.ReadResponse();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413");
    raw.Close();
  }
  TCurlClient client;
  std::string tooLarge(10 * 1024 * 1024 + 1, 'z');
  // libcurl sends the whole oversize body; it is refused too, while exactly 10485760 bytes is
  // accepted and read in full.
  auto refused = client.Request(URL("/"), "POST", &tooLarge);
  EXPECT_EQ(refused.Status, 413);
  std::string largest(10 * 1024 * 1024, 'z');
  auto accepted = client.Request(URL("/"), "POST", &largest);
  EXPECT_EQ(accepted.Status, 200);
  EXPECT_EQ(accepted.Body, "10485760");
  // Only the accepted POST reached the handler: all four refusals came from the server itself.
  EXPECT_EQ(Calls, 1);
}

TEST_F(HTTPServerTest, StopEndsAStreamToAClientThatNeverReads) {
  std::promise<void> streaming;
  std::promise<std::string> ended;
  Handler = [&](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse& response) {
    // The client never reads, so these 64 KiB writes soon block once the socket buffers fill.
    response.ContentType = "multipart/x-mixed-replace; boundary=--b";
    response.WriteHeader();
    // Lets the test call Stop only after the head is out and the handler is inside its write loop.
    streaming.set_value();
    std::string chunk(65536, 'm');
    try {
      while (true) response.Write(chunk);
    } catch (const EHTTPWriteError& e) {
      // Rethrowing after recording the message lets the server see the write failure as its own.
      ended.set_value(e.Message());
      throw;
    }
  };
  StartPlain();
  TRawClient raw(Server.Port());
  ASSERT_TRUE(raw.Send("GET /stream HTTP/1.1\r\n\r\n"));
  streaming.get_future().wait();
  EXPECT_EQ(Server.ConnectionCount(), 1u);
  // Stop must break the blocked Write; the recorded message shows the failure surfaced as
  // EHTTPWriteError "Connection closed".
  Server.Stop();  // returns only once the handler's thread has ended
  EXPECT_EQ(ended.get_future().get(), "Connection closed");
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Server.Port(), 0);
}

TEST_F(HTTPServerTest, StreamEndsWhenTheClientGoes) {
  std::promise<int> ended;
  Handler = [&](THTTPServerContext& context, THTTPServerRequest&, THTTPServerResponse& response) {
    response.WriteHeader();
    int parts = 0;
    // Either check can end the loop once the client has gone: Connected() turning false or a write
    // throwing.
    while (context.Connected()) {
      try {
        response.Write("part\r\n");
      } catch (const EHTTPWriteError&) {
        break;
      }
      ++parts;
    }
    ended.set_value(parts);
  };
  StartPlain();
  {
    TRawClient raw(Server.Port());
    ASSERT_TRUE(raw.Send("GET /stream HTTP/1.1\r\n\r\n"));
    // Waits for 200 bytes, so at least the head and some parts were sent before the scope ends and
    // closes the socket.
    ASSERT_TRUE(raw.Fill(200));
  }
  EXPECT_GT(ended.get_future().get(), 0);
}

TEST_F(HTTPServerTest, SilentClientIsClosedAfterTheReadTimeout) {
  Handler = [](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse&) {};
  THTTPServerSettings settings;
  // The client connects and sends nothing; PeerClosed waits up to 10 seconds for the server to
  // close it.
  settings.Connection.ReadTimeoutMs = 200;
  StartPlain(settings);
  TRawClient raw(Server.Port());
  EXPECT_TRUE(raw.PeerClosed());
}

TEST_F(HTTPServerTest, ClientsBeyondTheLimitGet503) {
  std::promise<void> holding;
  std::promise<void> release;
  // A shared future lets the handler thread wait on the release that the test thread sets later.
  auto released = release.get_future().share();
  Handler = [&](THTTPServerContext&, THTTPServerRequest& request, THTTPServerResponse& response) {
    if (request.Document == "/hold") {
      holding.set_value();
      released.wait();
    }
    response.ContentText = "done";
  };
  THTTPServerSettings settings;
  // With a cap of 1, the held /hold request takes the only slot, so the second client is answered
  // 503 and closed.
  settings.MaxConnections = 1;
  StartPlain(settings);
  TRawClient first(Server.Port());
  ASSERT_TRUE(first.Send("GET /hold HTTP/1.1\r\n\r\n"));
  holding.get_future().wait();
  TRawClient second(Server.Port());
  EXPECT_EQ(second.ReadToClose().substr(0, 12), "HTTP/1.1 503");
  release.set_value();
  // The held request completes normally after release, on the same connection.
  EXPECT_NE(first.ReadResponse().find("done"), std::string::npos);
  // The service carries on once the held connection has ended.
  first.Close();
  // The server tells no one when it has let a connection go: its count is looked at until then.
  ASSERT_TRUE(WaitUntil([&] { return Server.ConnectionCount() == 0; }, WaitDeadline, "the held connection to end"));
  TCurlClient client;
  EXPECT_EQ(client.Request(URL("/")).Body, "done");
}

TEST_F(HTTPServerTest, BodiesAreReadOnlyWhenAHandlerAsks) {
  // "/take" reads bodies up to 8 bytes; every other path reads none.
  Handler = [](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    if (request.Document != "/take") {
      response.ContentText = "skipped:" + std::to_string(request.ContentLength);
      return;
    }
    TBytes body;
    const bool read = context.ReadBody(8, body);
    response.ContentText = (read ? "read:" : "refused:") + std::string(body.begin(), body.end());
  };
  StartPlain();
  {
    // Unread bodies are dropped and the connection carries on with the next request.
    TRawClient raw(Server.Port());
    // Four pipelined requests: an unread 5-byte body, a 3-byte body within the 8-byte limit, a
    // 9-byte body over it, then a GET. Each answer arriving in turn shows unread and refused
    // bodies are skipped by their length.
    ASSERT_TRUE(raw.Send("POST /skip HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
                         "POST /take HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                         "POST /take HTTP/1.1\r\nContent-Length: 9\r\n\r\n123456789"
                         "GET /after HTTP/1.1\r\n\r\n"));
    EXPECT_NE(raw.ReadResponse().find("skipped:5"), std::string::npos);
    EXPECT_NE(raw.ReadResponse().find("read:abc"), std::string::npos);
    // ReadBody returns false for the 9-byte body, and the handler gets no bytes of it.
    EXPECT_NE(raw.ReadResponse().find("refused:"), std::string::npos);
    EXPECT_NE(raw.ReadResponse().find("skipped:0"), std::string::npos);
  }
  {
    // "100 Continue" only when the handler asks for the body.
    TRawClient raw(Server.Port());
    ASSERT_TRUE(raw.Send("POST /take HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    // "HTTP/1.1 100 Continue\r\n\r\n" is exactly 25 bytes; ReadToClose(300) then takes whatever
    // arrives within 300 ms of silence, which must be that interim answer alone, since the final
    // answer needs the body.
    ASSERT_TRUE(raw.Fill(25));
    EXPECT_EQ(raw.ReadToClose(300).substr(0, 25), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(raw.Send("wxyz"));
    EXPECT_NE(raw.ReadResponse().find("read:wxyz"), std::string::npos);
  }
  {
    // A client waiting to be asked whose body no handler wants gets the answer, and the connection closes.
    TRawClient raw(Server.Port());
    ASSERT_TRUE(raw.Send("POST /skip HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    // The server answers without asking for the body and closes, which is what lets ReadToClose
    // return.
    const std::string answer = raw.ReadToClose();
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
    EXPECT_NE(answer.find("skipped:4"), std::string::npos);
  }
}

TEST_F(HTTPServerTest, HeadsAndBodiesMustArriveInTime) {
  testkit::TWaitCount failedBodies;
  Handler = [&](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    TBytes body;
    // 1 MiB (1048576) exceeds the announced 1000000 below, so a failed read comes from timing, not
    // the limit.
    const bool read = context.ReadBody(1 << 20, body);
    if (!read) failedBodies.Add();
    response.ContentText = request.Document + (read ? ":read" : ":failed");
  };
  THTTPServerSettings settings;
  // Heads have 1.5 seconds from accept; bodies must keep up 100000 bytes per second once their
  // grace has passed.
  settings.Connection.HeadDeadlineMs = 1500;
  settings.Connection.MinBodyBytesPerSecond = 100000;
  StartPlain(settings);
  const auto trickle = [](TRawClient& raw, const std::string& text, int gapMs) {
    for (char c : text) {
      if (!raw.Send(std::string(1, c))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return true;
  };
  {
    // Slow but within the deadline: served.
    TRawClient raw(Server.Port());
    // 22 bytes at 20 ms each, about 440 ms, finishes well inside the 1.5-second head deadline.
    ASSERT_TRUE(trickle(raw, "GET /slow HTTP/1.1\r\n\r\n", 20));
    EXPECT_NE(raw.ReadResponse().find("/slow:read"), std::string::npos);
  }
  {
    // Every byte restarts no timer: a head still unfinished at the deadline is cut off.
    TRawClient raw(Server.Port());
    const auto start = std::chrono::steady_clock::now();
    // 91 bytes at 50 ms each take about 4.5 seconds and never end the head; the result is ignored
    // because sends fail once the server closes.
    trickle(raw, "GET /trickle HTTP/1.1\r\nX-Slow: " + std::string(60, 's'), 50);
    EXPECT_TRUE(raw.PeerClosed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  }
  {
    // From accept: a client that says nothing is cut off at the deadline too, not at the read timeout.
    TRawClient raw(Server.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(raw.PeerClosed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  {
    // A body that falls below the minimum rate after its grace fails to read, and the connection ends.
    TRawClient raw(Server.Port());
    // Only 4 of the announced 1000000 body bytes arrive, so the rate falls far below the minimum.
    ASSERT_TRUE(raw.Send("POST /body HTTP/1.1\r\nContent-Length: 1000000\r\n\r\nsome"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(raw.PeerClosed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The handler's read ends as the socket is shut down.
    EXPECT_TRUE(failedBodies.Reach(1, "the handler's body read to fail"));
    // Exactly one failure: the three earlier connections never reached a body read that failed.
    EXPECT_EQ(failedBodies.Value(), 1);
  }
}

TEST_F(HTTPServerTest, AWriteToAClientThatNeverReadsTimesOut) {
  std::promise<std::string> ended;
  Handler = [&](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse& response) {
    response.WriteHeader();
    std::string chunk(65536, 'm');
    try {
      while (true) response.Write(chunk);
    } catch (const EHTTPWriteError& e) {
      ended.set_value(e.Message());
    }
  };
  THTTPServerSettings settings;
  // A write that makes no progress for 300 ms fails; here the handler catches and does not
  // rethrow.
  settings.Connection.SendTimeoutMs = 300;
  StartPlain(settings);
  TRawClient raw(Server.Port());
  ASSERT_TRUE(raw.Send("GET /stream HTTP/1.1\r\n\r\n"));
  auto result = ended.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(result.get(), "Connection closed");
}

// A stream served in steps: writes `Parts` parts of `PartBytes` patterned bytes (one per step
// while the client keeps up), one short part per signalled piece of work, then ends; says when a
// step found the client behind and when it is freed.
class TTestPump : public THTTPStreamPump {
public:
  // Shared with the test through shared_ptr so it outlives the pump. Each promise can be set once,
  // so each TState serves a single pump.
  struct TState {
    std::atomic<int> Work{0};
    std::atomic<bool> SawBlocked{false};
    std::promise<void> Blocked;
    std::promise<void> Freed;
  };
  TTestPump(std::shared_ptr<TState> state, int parts, size_t partBytes, bool endAfterParts)
      : FState(std::move(state)), FParts(parts), FPartBytes(partBytes), FEndAfterParts(endAfterParts) {}
  // Tells the test when the server released the pump.
  ~TTestPump() override { FState->Freed.set_value(); }

  // Writes the remaining parts until a write would block, then asks to park with InfiniteWait;
  // FWritten keeps the position, so the next Step resumes at the part it stopped on. After the
  // parts it either ends the stream (nullopt) or writes one line per unit of pending work.
  std::optional<uint32_t> Step(THTTPServerContext& context) override {
    while (FWritten < FParts) {
      if (context.WriteWouldBlock()) {
        // exchange makes only the first blocked Step set the promise, since a second set_value
        // would throw.
        if (!FState->SawBlocked.exchange(true)) FState->Blocked.set_value();
        return InfiniteWait;
      }
      std::string part(FPartBytes, '\0');
      // Byte i of part n is 'a' + (n + i/4096) % 26: part 0 runs 'a' for 4096 bytes, then 'b';
      // part 1 starts at 'b'. Dropped, repeated or reordered data therefore breaks the match with
      // Expected.
      for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<char>('a' + (FWritten + i / 4096) % 26);
      context.WriteRaw(part.data(), part.size());
      ++FWritten;
    }
    if (FEndAfterParts) return std::nullopt;
    // exchange(0) takes all pending units at once; units still left when a write would block are
    // not written.
    for (int work = FState->Work.exchange(0); work > 0 && !context.WriteWouldBlock(); --work) {
      context.WriteRaw("work\r\n", 6);
    }
    return InfiniteWait;
  }

  // What the parts above look like on the wire, in order.
  static std::string Expected(int parts, size_t partBytes) {
    std::string all;
    for (int n = 0; n < parts; ++n) {
      for (size_t i = 0; i < partBytes; ++i) all += static_cast<char>('a' + (n + i / 4096) % 26);
    }
    return all;
  }

private:
  std::shared_ptr<TState> FState;
  int FParts;
  size_t FPartBytes;
  bool FEndAfterParts;
  int FWritten = 0;
};

TEST_F(HTTPServerTest, AParkedStreamHoldsNoThreadAndWakesOnItsWorkSignal) {
  auto state = std::make_shared<TTestPump::TState>();
  std::promise<std::shared_ptr<TWorkSignal>> parked;
  Handler = [&](THTTPServerContext& context, THTTPServerRequest&, THTTPServerResponse& response) {
    response.WriteHeader();
    // The signal is taken from the context before it is handed to ServeHTTPStream and is passed to
    // the test through `parked`.
    std::shared_ptr<TWorkSignal> signal = context.WorkSignal();
    // Zero parts and no end: the pump writes nothing until work is signalled.
    ServeHTTPStream(context, std::make_unique<TTestPump>(state, 0, 0, false));
    // Back at once: the stream lives on without this thread.
    parked.set_value(signal);
  };
  THTTPServerSettings settings;
  settings.MaxConnections = 1;
  StartPlain(settings);
  TRawClient client(Server.Port());
  ASSERT_TRUE(client.Send("GET /stream HTTP/1.1\r\n\r\n"));
  std::shared_ptr<TWorkSignal> signal = parked.get_future().get();
  // Waits for the first bytes of the head, so the stream is running before the next client
  // connects.
  ASSERT_TRUE(client.Fill(1));
  // The parked stream still counts against the connection cap (while the connection goes over to
  // the loop it may briefly count twice).
  TRawClient beyond(Server.Port());
  // A parked stream holds no handler thread, yet still fills the single slot, so a second client
  // is refused.
  EXPECT_EQ(beyond.ReadToClose().substr(0, 12), "HTTP/1.1 503");

  ASSERT_TRUE(WaitUntil([&] { return Server.ConnectionCount() == 1; }, WaitDeadline,
                        "the refused connection to end, leaving the parked stream"));
  std::string head = client.ReadResponse(true);
  EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 200");
  for (int round = 1; round <= 3; ++round) {
    // Round r adds r units, so the client must receive exactly r copies of "work\r\n";
    // ReadToClose(50) collects what arrives within 50 ms of silence, and equality shows no line
    // was lost or repeated.
    state->Work += round;
    signal->Signal();
    std::string expected;
    for (int i = 0; i < round; ++i) expected += "work\r\n";
    ASSERT_TRUE(client.Fill(expected.size()));
    EXPECT_EQ(client.ReadToClose(50), expected);
  }
  // The client leaving ends the stream and frees its pump.
  client.Close();
  EXPECT_EQ(state->Freed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(WaitUntil([&] { return Server.ConnectionCount() == 0; }, WaitDeadline, "the stream's connection to end"));
}

TEST_F(HTTPServerTest, AParkedStreamGetsEveryByteToASlowReaderInOrderThenCloses) {
  auto certificate = MakeTestCertificate();
  // 48 parts of 256 KiB make 12 MiB per pass.
  constexpr int Parts = 48;  // more than loopback buffers hold
  constexpr size_t PartBytes = 256 * 1024;
  const std::string expected = TTestPump::Expected(Parts, PartBytes);
  // The same checks run over plain TCP and over TLS on the separate TLS port, each pass with a
  // fresh server and TState.
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    auto state = std::make_shared<TTestPump::TState>();
    Handler = [&](THTTPServerContext& context, THTTPServerRequest&, THTTPServerResponse& response) {
      response.WriteHeader();
      ServeHTTPStream(context, std::make_unique<TTestPump>(state, Parts, PartBytes, true));
    };
    THTTPServerSettings settings;
    settings.UseTLS = tls;
    settings.CertificatePEM = certificate.CertificatePEM;
    settings.PrivateKeyPEM = certificate.PrivateKeyPEM;
    StartPlain(settings);
    TRawClient raw(tls ? Server.TLSPort() : Server.Port());
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    if (tls) {
      ssl.reset(SSL_new(context.get()));
      SSL_set_fd(ssl.get(), raw.Socket());
      ASSERT_EQ(SSL_connect(ssl.get()), 1);
    }
    const std::string request = "GET /stream HTTP/1.1\r\n\r\n";
    if (tls) {
      ASSERT_EQ(SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    } else {
      ASSERT_TRUE(raw.Send(request));
    }
    // Nothing is read until the stream has had to keep bytes back for this client.
    ASSERT_EQ(state->Blocked.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Read to the server's close; a read that waits longer than the deadline, or bytes beyond the
    // stream's, fail the case instead of hanging it.
    const timeval readLimit{static_cast<time_t>(WaitDeadline.count() / 1000), 0};
    ASSERT_EQ(setsockopt(raw.Socket(), SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof(readLimit)), 0);
    // Reading stops once more than the body plus 4096 bytes arrives, so an endless stream fails
    // the case rather than running on.
    const size_t mostExpected = expected.size() + 4096;  // the body and a generous head
    std::string received;
    char chunk[16384];
    while (received.size() <= mostExpected) {
      // Cleared before each read so a stale EAGAIN is not taken for a timeout.
      errno = 0;
      const ssize_t n = tls ? SSL_read(ssl.get(), chunk, sizeof(chunk)) : recv(raw.Socket(), chunk, sizeof(chunk), 0);
      if (n <= 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
          ADD_FAILURE() << "Gave up after " << WaitDeadline.count() << " ms waiting for the stream to end";
        break;
      }
      received.append(chunk, static_cast<size_t>(n));
    }
    ASSERT_LE(received.size(), mostExpected) << "the stream sent more than its parts";
    const size_t body = received.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(received.size() - body - 4, expected.size());
    EXPECT_TRUE(received.compare(body + 4, std::string::npos, expected) == 0);
    // With endAfterParts the pump ends the stream, and the server must free it; stopping readies
    // the fixture for the next pass.
    EXPECT_EQ(state->Freed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    Server.Stop();
  }
}

TEST_F(HTTPServerTest, AParkedStreamIsCutOffWhenItsClientTakesNothingOrTheServerStops) {
  auto state = std::make_shared<TTestPump::TState>();
  Handler = [&](THTTPServerContext& context, THTTPServerRequest& request, THTTPServerResponse& response) {
    response.WriteHeader();
    const bool endless = request.Document == "/endless";
    // INT32_MAX parts of 64 KiB is more than any client takes; /idle gets 0 parts and parks
    // waiting for work that never comes.
    ServeHTTPStream(context, std::make_unique<TTestPump>(state, endless ? INT32_MAX : 0, 65536, false));
  };
  THTTPServerSettings settings;
  settings.Connection.SendTimeoutMs = 300;
  StartPlain(settings);
  {
    TRawClient deaf(Server.Port());
    ASSERT_TRUE(deaf.Send("GET /endless HTTP/1.1\r\n\r\n"));
    // A client that never reads leaves writes blocked past the 300 ms send timeout, which ends the
    // stream and frees the pump.
    EXPECT_EQ(state->Freed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(deaf.PeerClosed());
  }
  // The handler captures `state` by reference, so the /idle pump gets this fresh TState; the first
  // pump held its own copy of the pointer.
  state = std::make_shared<TTestPump::TState>();
  TRawClient idle(Server.Port());
  ASSERT_TRUE(idle.Send("GET /idle HTTP/1.1\r\n\r\n"));
  ASSERT_FALSE(idle.ReadResponse(true).empty());
  ASSERT_TRUE(WaitUntil([&] { return Server.ConnectionCount() == 1; }, WaitDeadline,
                        "the deaf client's connection to end, leaving the idle stream"));
  auto freed = state->Freed.get_future();
  Server.Stop();  // returns once every parked stream has ended
  // wait_for with zero time: the pump must already be freed when Stop returns.
  EXPECT_EQ(freed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(idle.PeerClosed());
}

// Serves "ok" in a child process that fills its own descriptor table on command, so the listener
// meets EMFILE. The parent drives it through two pipes: 'f' fills the table, 'r' releases it, any
// command answers the CPU time used so far. (The table is filled by the child itself rather than by
// the clients: sanitizer checks need descriptors of their own whenever a thread starts.)
TEST(HTTPServerDescriptors, AFullDescriptorTableNeitherSpinsTheListenerNorBlocksTheQueue) {
  // Pipes carry the port and the CPU readings from the child, and the commands to it.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  // After fork only the calling thread runs in the child, which builds its own server.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each side closes the pipe ends it does not use, so a read sees end of file once the other
    // side closes.
    close(toParent[0]);
    close(toChild[1]);
    THTTPServerCore server([](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse& response) {
      response.ContentText = "ok";
    });
    THTTPServerSettings settings;
    settings.BindAddressV4 = "127.0.0.1";
    settings.BindAddressV6 = "";
    server.Start(settings);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Caps the soft limit at 1024, so filling the table takes at most about that many opens.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 1024);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    const uint16_t port = server.Port();
    // Any failure in the child ends it with a distinct _exit code, which the parent's final status
    // check sees.
    if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(4);
    std::vector<int> fillers;
    char command = 0;
    // Ends when the parent closes its end of toChild; 'f' opens /dev/null until open fails, 'r'
    // closes those descriptors, and any other byte only reports CPU time.
    while (read(toChild[0], &command, 1) == 1) {
      if (command == 'f') {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
      } else if (command == 'r') {
        for (int fd : fillers) close(fd);
        fillers.clear();
      }
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      // User plus system CPU time in milliseconds; for 1.2 s user and 0.3 s system the value is
      // 1500.
      const int64_t cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
      if (write(toParent[1], &cpuMs, sizeof cpuMs) != sizeof cpuMs) break;
    }
    server.Stop();
    // _exit skips atexit handlers and stream flushing that the child shares with the parent test
    // process.
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);
  uint16_t port = 0;
  ASSERT_EQ(read(toParent[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  const auto ask = [&](char command) {
    int64_t cpuMs = -1;
    EXPECT_EQ(write(toChild[1], &command, 1), 1);
    EXPECT_EQ(read(toParent[0], &cpuMs, sizeof cpuMs), static_cast<ssize_t>(sizeof cpuMs));
    return cpuMs;
  };

  // Clients served before the table fills keep their connections. Each is answered once first, so
  // every one of them has surely been accepted.
  std::vector<std::unique_ptr<TRawClient>> held;
  // Each held client gets one answer, so it is surely accepted before the table fills.
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<TRawClient>(port));
    ASSERT_TRUE(held.back()->Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_NE(held.back()->ReadResponse().find("ok"), std::string::npos) << i;
  }
  const int64_t before = ask('f');
  // Clients beyond a full table are answered 503 and closed at once: the listen queue drains.
  for (int i = 0; i < 20; ++i) {
    TRawClient extra(port);
    const std::string answer = extra.ReadToClose(5000);
    // Each extra connection must be either closed or answered 503, never left hanging in the
    // listen queue.
    EXPECT_TRUE(extra.PeerClosed(0) || answer.substr(0, 12) == "HTTP/1.1 503") << i;
    EXPECT_TRUE(answer.empty() || answer.substr(0, 12) == "HTTP/1.1 503") << answer;
  }
  // The listener rests instead of retrying: a second of a full table costs little CPU.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // CPU spent over the 20 connects and a second of a full table; the 500 ms bound is not checked
  // under ThreadSanitizer, whose instrumentation inflates CPU use.
  const int64_t spent = ask('c') - before;
  if (!sanitizer::ThreadSanitizerBuild) {
    EXPECT_LT(spent, 500);
  }
  // Sent while the table is still full, on a connection accepted earlier; its answer is read after
  // the release.
  ASSERT_TRUE(held.front()->Send("GET / HTTP/1.1\r\n\r\n"));

  // Once the table has room again, clients are served.
  ask('r');
  EXPECT_NE(held.front()->ReadResponse().find("ok"), std::string::npos);
  TRawClient later(port);
  ASSERT_TRUE(later.Send("GET / HTTP/1.1\r\nConnection: close\r\n\r\n"));
  EXPECT_NE(later.ReadToClose().find("ok"), std::string::npos);
  // Closing the held clients and then toChild[1] ends the child's loop, so it stops its server and
  // exits 0.
  held.clear();
  close(toChild[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(toParent[0]);
}

TEST(HTTPServerSettings, TheDefaultConnectionCapIsBounded) {
  // The default cap must lie between 64 and 4096 inclusive.
  const size_t cap = THTTPServerSettings().MaxThreadedConnections;
  EXPECT_GE(cap, 64u);
  EXPECT_LE(cap, 4096u);
}

TEST_F(HTTPServerTest, ListensOnIPv6Too) {
  // Skipped where ::1 cannot be bound, rather than failing.
  if (!testing::HaveIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback";
  Handler = [](THTTPServerContext& context, THTTPServerRequest&, THTTPServerResponse& response) {
    response.ContentText = context.PeerAddress();
  };
  StartPlain();
  TCurlClient client;
  auto result = client.Request("http://[::1]:" + std::to_string(Server.Port()) + "/");
  // The handler echoes the peer address, so "::1" proves the request came in over IPv6.
  EXPECT_EQ(result.Body, "::1");
}

TEST_F(HTTPServerTest, TLSPortWithCertificateFromMemory) {
  Handler = [](THTTPServerContext& context, THTTPServerRequest&, THTTPServerResponse& response) {
    response.ContentText = context.IsTLS() ? "tls" : "plain";
  };
  auto certificate = MakeTestCertificate();
  THTTPServerSettings settings;
  settings.UseTLS = true;
  settings.CertificatePEM = certificate.CertificatePEM;
  settings.PrivateKeyPEM = certificate.PrivateKeyPEM;
  // A custom cipher string must be accepted at start.
  settings.CipherList = "ALL:!aNULL:!ADH:!eNULL:!LOW:!EXP:RC4+RSA:+HIGH:+MEDIUM";
  StartPlain(settings);
  ASSERT_NE(Server.TLSPort(), 0);
  // TLS is served on a port of its own, and the plain port keeps working alongside it.
  ASSERT_NE(Server.TLSPort(), Server.Port());

  TCurlClient client;
  client.CAPEM = certificate.CertificatePEM;
  std::string base = "https://127.0.0.1:" + std::to_string(Server.TLSPort());
  auto result = client.Request(base + "/");
  ASSERT_EQ(result.Code, CURLE_OK) << curl_easy_strerror(result.Code);
  EXPECT_EQ(result.Body, "tls");
  // No new connection: keep-alive holds over TLS too.
  EXPECT_EQ(client.Request(base + "/again").NewConnections, 0);
  EXPECT_EQ(client.Request(URL("/")).Body, "plain");

  // TLS below 1.2 is refused.
  CURL* old = curl_easy_init();
  curl_easy_setopt(old, CURLOPT_URL, (base + "/").c_str());
  curl_easy_setopt(old, CURLOPT_SSL_VERIFYPEER, 0L);
  // The bitwise OR sets libcurl's minimum of TLS 1.0 and maximum of TLS 1.1, so only versions
  // below 1.2 are offered.
  curl_easy_setopt(old, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_0) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_1));
  curl_easy_setopt(old, CURLOPT_NOBODY, 1L);
  EXPECT_NE(curl_easy_perform(old), CURLE_OK);
  curl_easy_cleanup(old);
}

TEST_F(HTTPServerTest, TLSStartFailsCleanlyWithoutAUsableCertificate) {
  Handler = [](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse&) {};
  auto certificate = MakeTestCertificate();
  auto other = MakeTestCertificate();
  struct Case {
    std::string certificate;
    std::string key;
  };
  // Four unusable pairs: nothing at all, a certificate with no key, an unparseable certificate,
  // and a key that does not match the certificate.
  for (const Case& c : {Case{"", ""}, Case{certificate.CertificatePEM, ""}, Case{"garbage", certificate.PrivateKeyPEM},
                        Case{certificate.CertificatePEM, other.PrivateKeyPEM}}) {
    THTTPServerSettings settings;
    settings.BindAddressV4 = "127.0.0.1";
    settings.BindAddressV6 = "::1";
    settings.UseTLS = true;
    settings.CertificatePEM = c.certificate;
    settings.PrivateKeyPEM = c.key;
    // The same Server object is started again for each case; every attempt must throw and leave it
    // inactive with port 0.
    EXPECT_THROW(Server.Start(settings), EHTTPServerError);
    EXPECT_FALSE(Server.Active());
    EXPECT_EQ(Server.Port(), 0);
  }
}

TEST_F(HTTPServerTest, TakenPortFailsToStart) {
  Handler = [](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse&) {};
  StartPlain();
  THTTPServerCore second([](THTTPServerContext&, THTTPServerRequest&, THTTPServerResponse&) {});
  THTTPServerSettings settings;
  settings.BindAddressV4 = "127.0.0.1";
  settings.BindAddressV6 = "::1";
  // The port the first server already holds, on the same addresses, so the second Start must
  // throw.
  settings.Port = Server.Port();
  EXPECT_THROW(second.Start(settings), EHTTPServerError);
  EXPECT_FALSE(second.Active());
}

}  // namespace
}  // namespace roamlens
