// kwhttpd end to end: the real program on a loopback port with the echo extension mounted,
// driven over real sockets.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "HttpTestClient.h"

namespace {

using namespace kwtest;

// Each fixture test launches its own server process, sends requests through the HTTP client
// helpers and compares the replies with literal text. Start must come first, because Port, Get and
// ExpectStillServing go through server_, which is null until then. Get opens a new connection per
// request, while tests about framing, reuse or timing drive an HttpConnection by hand. TearDown
// stops the server with SIGTERM and expects exit status 0, so a crash during the test shows up
// there too. The start-up test at the end works without the fixture, because most of its servers
// are meant to exit by themselves.
const std::string kEcho = std::string(KW_BIN_DIR) + "/EchoExtension.so";

// Port 0 lets the kernel pick a free port, so parallel runs don't collide; the real number comes
// back through Port(). The same library is mounted three times, once below another mount, which
// the prefix and termination tests rely on. The extra arguments go last.
std::vector<std::string> Args(std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--listen", "127.0.0.1:0",
                                "--mount",  "/MagazineSite=" + kEcho,
                                "--mount",  "/GreetingSite=" + kEcho,
                                "--mount",  "/MagazineSite/Deep=" + kEcho};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The process id and the running test's name keep parallel runs and other tests apart. Call it
// from inside a running test, since current_test_info() is null elsewhere.
std::string TempPath(const char* stem) {
  return "/tmp/" + std::string(stem) + "-" + std::to_string(getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class KwhttpdTest : public ::testing::Test {
 protected:
  // A port of 0 means the server exited or announced no address in time; its stderr then becomes
  // the failure message.
  void Start(std::vector<std::string> extra = {}, std::vector<std::string> env = {}, unsigned fileLimit = 0) {
    server_ = std::make_unique<Kwhttpd>(Args(std::move(extra)), std::move(env), fileLimit);
    ASSERT_NE(server_->Port(), 0u) << server_->Stderr();
  }
  // Every test ends with a clean stop, which also lets the leak checker of a sanitized build
  // look at everything the test made the server do.
  void TearDown() override {
    // server_ is null when the test never started a server or has reset it after its own Stop. A
    // test that stopped the server but kept the object gets here as well, so a second Stop has to
    // report the same 0.
    if (server_) {
      EXPECT_EQ(server_->Stop(SIGTERM), 0) << server_->Stderr();
    }
  }
  unsigned Port() const { return server_->Port(); }
  // The extra header text is sent as given, so each line in it must bring its own CRLF.
  HttpReply Get(const std::string& target, const std::string& headers = "") {
    return Fetch(Port(), "GET", target, headers);
  }
  // A server that has gone through a test must still answer.
  void ExpectStillServing() {
    HttpReply r = Get("/MagazineSite/hello");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "hello");
  }
  // Owned by the fixture object, which gtest creates anew for each test, so no server state passes
  // from one test to the next.
  std::unique_ptr<Kwhttpd> server_;
};

TEST_F(KwhttpdTest, MapsPrefixesToScriptNameAndPathInfo) {
  Start();
  // A null Body marks a path outside the mounts, where the server's own HTML page is expected.
  // /MagazineSiteX shares its first letters with a mount but doesn't end at a slash, so it gets
  // 404. The query is cut off before matching, and %20 reaches the extension as a blank.
  struct Case {
    const char* Target;
    int Status;
    const char* Body;
  } cases[] = {
      {"/MagazineSite/PaginaPersonal", 200, "script=/MagazineSite\npath=/PaginaPersonal"},
      {"/MagazineSite", 200, "script=/MagazineSite\npath="},
      {"/MagazineSite/", 200, "script=/MagazineSite\npath=/"},
      {"/GreetingSite", 200, "script=/GreetingSite\npath="},
      {"/GreetingSite?x=1", 200, "script=/GreetingSite\npath="},
      {"/MagazineSite/Deep/x", 200, "script=/MagazineSite/Deep\npath=/x"},
      {"/MagazineSite/Tabla%20Revistas", 200, "script=/MagazineSite\npath=/Tabla Revistas"},
      {"/MagazineSiteX", 404, nullptr},
      {"/", 404, nullptr},
      {"/Other/PaginaPersonal", 404, nullptr},
  };
  for (const Case& c : cases) {
    HttpReply r = Get(c.Target);
    EXPECT_EQ(r.Status, c.Status) << c.Target;
    if (c.Body)
      EXPECT_EQ(r.Body, c.Body) << c.Target;
    else
      EXPECT_NE(r.Body.find("<html>"), std::string::npos) << c.Target;
  }
}

TEST_F(KwhttpdTest, RequestReachesTheControlBlock) {
  Start();
  // The query must arrive undecoded, with %20 and + intact, unlike the path. The body
  // ID_REVISTA=RPP14 is 10 + 1 + 5 = 16 bytes, and total and available agree because it fits in
  // the preload.
  HttpReply r = Fetch(Port(), "POST", "/MagazineSite/echo?ID_REVISTA=RPP%2014&x=a+b",
                      "Content-Type: application/x-www-form-urlencoded\r\n", "ID_REVISTA=RPP14");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/plain");
  EXPECT_EQ(r.Body,
            "method=POST\npath=/echo\nquery=ID_REVISTA=RPP%2014&x=a+b\n"
            "content_type=application/x-www-form-urlencoded\ntotal=16\navailable=16\n"
            "body=ID_REVISTA=RPP14");

  // Without a body both counts are 0, and a missing Content-Type reads as empty text.
  r = Get("/MagazineSite/echo");
  EXPECT_EQ(r.Body, "method=GET\npath=/echo\nquery=\ncontent_type=\ntotal=0\navailable=0\nbody=");
}

TEST_F(KwhttpdTest, BodyBeyondThePreloadComesThroughReadClient) {
  // The control block carries at most 1000 bytes of the body; the extension has to ask for the
  // rest.
  Start({"--preload", "1000"});
  std::string body;
  // Counting upwards makes the text differ along its length, so a lost, repeated or swapped block
  // changes the comparison.
  for (int i = 0; body.size() < 100000; ++i) body += std::to_string(i) + ",";
  HttpReply r = Fetch(Port(), "PUT", "/MagazineSite/echo", "", body);
  ASSERT_EQ(r.Status, 200);
  std::string expected = "total=" + std::to_string(body.size()) + "\navailable=1000\nbody=" + body;
  // Skips the method, path and query lines. The first "total=" is the echo's own line, as the body
  // comes after it and holds just digits and commas.
  EXPECT_EQ(r.Body.substr(r.Body.find("total=")), expected);
}

TEST_F(KwhttpdTest, ChunkedBodyArrivesWhole) {
  Start();
  HttpConnection c(Port());
  // Chunks of 5 and 6 bytes must reach the extension as one body of 11, with the chunk framing
  // removed.
  c.Send(
      "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  HttpReply r = c.Read();
  EXPECT_EQ(r.Status, 200);
  EXPECT_NE(r.Body.find("total=11\navailable=11\nbody=hello world"), std::string::npos) << r.Body;

  // Many small chunks, with extensions and a trailer, more raw bytes than the server keeps.
  std::string request = "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string expected;
  // Each piece is 27 bytes, so the decoded body is 3000 * 27 = 81000 bytes, while the framing
  // brings the raw request to over 100000.
  for (int i = 0; i < 3000; ++i) {
    std::string piece = std::to_string(i % 10) + "abcdefghijklmnopqrstuvwxyz";
    char size[16];
    // Chunk sizes are written in hexadecimal: 27 becomes "1b".
    std::snprintf(size, sizeof size, "%zx", piece.size());
    // Every seventh chunk, beginning with the first, carries an extension that must not leak into
    // the body.
    request += std::string(size) + (i % 7 ? "" : ";ext=1") + "\r\n" + piece + "\r\n";
    expected += piece;
  }
  // The trailer follows the zero-size chunk and has to be consumed without being counted as body.
  request += "0\r\nX-Trailer: yes\r\n\r\n";
  // Sent on the connection that served the first request, so leftovers of that chunked body would
  // spoil this one.
  c.Send(request);
  r = c.Read();
  EXPECT_EQ(r.Status, 200);
  EXPECT_NE(r.Body.find("total=" + std::to_string(expected.size()) + "\n"), std::string::npos);
  EXPECT_EQ(r.Body.substr(r.Body.find("body=") + 5), expected);
}

TEST_F(KwhttpdTest, ServerVariables) {
  Start();
  const std::string port = std::to_string(Port());
  // The two Cookie lines must come out as one HTTP_COOKIE value joined with "; ".
  const std::string headers =
      "User-Agent: kwtest/1.0\r\nAccept: text/html\r\nCookie: a=1\r\n"
      "Cookie: b=2\r\nReferer: http://127.0.0.1/from\r\n"
      "X-Custom-Header: custom value\r\n";
  // A request header becomes HTTP_ plus its name in capitals with dashes turned to underscores,
  // and the lookup ignores case. An absent Content-Type gives an empty value, whereas an absent
  // HTTP_ header or an unknown name gives the extension's "<invalid index>" text.
  struct Case {
    const char* Name;
    std::string Value;
  } cases[] = {
      {"REQUEST_METHOD", "GET"},
      {"QUERY_STRING", "QUERY_STRING"},  // the query is the variable's name
      {"PATH_INFO", "/var"},
      {"SCRIPT_NAME", "/MagazineSite"},
      {"URL", "/MagazineSite/var"},
      {"CONTENT_TYPE", ""},
      {"CONTENT_LENGTH", "0"},
      {"SERVER_NAME", "127.0.0.1"},
      {"SERVER_PORT", port},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"HTTP_HOST", "127.0.0.1"},
      {"HTTP_USER_AGENT", "kwtest/1.0"},
      {"HTTP_ACCEPT", "text/html"},
      {"HTTP_COOKIE", "a=1; b=2"},
      {"HTTP_REFERER", "http://127.0.0.1/from"},
      {"HTTP_X_CUSTOM_HEADER", "custom value"},
      {"http_user_agent", "kwtest/1.0"},
      {"HTTP_AUTHORIZATION", "<invalid index>"},
      {"NO_SUCH_VARIABLE", "<invalid index>"},
  };
  for (const Case& c : cases) {
    std::string target = std::string("/MagazineSite/var?") + c.Name;
    HttpReply r = Get(target, headers);
    EXPECT_EQ(r.Status, 200) << c.Name;
    EXPECT_EQ(r.Body, c.Value) << c.Name;
  }
  // ALL_HTTP lists the headers one per line as NAME:value, with no blank after the colon.
  HttpReply all = Get("/MagazineSite/var?ALL_HTTP", headers);
  EXPECT_NE(all.Body.find("HTTP_X_CUSTOM_HEADER:custom value\n"), std::string::npos) << all.Body;
  EXPECT_NE(all.Body.find("HTTP_HOST:127.0.0.1\n"), std::string::npos) << all.Body;
}

TEST_F(KwhttpdTest, ResponseHeadersFromTheExtension) {
  Start({"--document-root", "/srv/kw"});
  HttpReply r = Get("/MagazineSite/status");
  EXPECT_EQ(r.Status, 404);
  EXPECT_EQ(r.Header("X-Echo"), "yes");
  // "nothing here" is 12 bytes, and the length must be announced for a 404 as well.
  EXPECT_EQ(r.Header("Content-Length"), "12");
  EXPECT_EQ(r.Body, "nothing here");

  r = Get("/MagazineSite/body-in-header");
  EXPECT_EQ(r.Body, "first part, second part");

  // A page sent without a header of its own gets status 200 and text/html.
  r = Get("/MagazineSite/default");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/html");
  EXPECT_EQ(r.Body, "<p>no header</p>");

  // The query becomes the Location unchanged; the server doesn't turn it into an absolute URL.
  r = Get("/MagazineSite/redirect?/GreetingSite");
  EXPECT_EQ(r.Status, 302);
  EXPECT_EQ(r.Header("Location"), "/GreetingSite");

  // The ".." cancels "/a", which leaves /b/c.html below the document root. The test creates no
  // such files, so the mapping works on names alone.
  r = Get("/MagazineSite/map?/a/../b/c.html");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "/srv/kw/b/c.html");
  // PATH_TRANSLATED is the document root followed by the path info, here /var.
  r = Get("/MagazineSite/var?PATH_TRANSLATED");
  EXPECT_EQ(r.Body, "/srv/kw/var");

  r = Get("/MagazineSite/pending");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "finished later");
}

TEST_F(KwhttpdTest, ExtensionFailuresAnswer500) {
  Start();
  // An error result, an exception and an unusable status must all end in the server's own 500 page
  // instead of taking the process down.
  for (const char* target : {"/MagazineSite/error", "/MagazineSite/throw", "/MagazineSite/bad-status"}) {
    HttpReply r = Get(target);
    EXPECT_EQ(r.Status, 500) << target;
    EXPECT_EQ(r.Header("Content-Type"), "text/html") << target;
    EXPECT_NE(r.Body.find("500 Internal Server Error"), std::string::npos) << target;
  }
  // An extension that writes its own error page keeps it.
  HttpConnection c(Port());
  // Sent raw because Get asks for Connection: close; here the client leaves the connection open,
  // so the close has to be the server's decision.
  c.Send("GET /MagazineSite/error-page HTTP/1.1\r\nHost: x\r\n\r\n");
  HttpReply r = c.Read();
  EXPECT_EQ(r.Status, 500);
  EXPECT_EQ(r.Body, "<html><body>EAbort: stopped</body></html>");
  EXPECT_TRUE(c.ClosedWithin(5s));  // after a failed request the connection is not reused
  ExpectStillServing();
}

TEST_F(KwhttpdTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  Start();
  HttpConnection c(Port());
  for (int i = 0; i < 3; ++i) {
    // HTTP/1.1 connections persist by default, so no Connection header is needed. A failed Send
    // here means the server closed after an earlier reply.
    ASSERT_TRUE(c.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n")) << i;
    HttpReply r = c.Read();
    EXPECT_EQ(r.Status, 200) << i;
    EXPECT_EQ(r.Body, "hello") << i;
  }
  // Pipelined: two requests in one write, two responses in order.
  c.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\nGET /MagazineSite/status HTTP/1.1\r\nHost: x\r\n\r\n");
  // The two requests have different statuses, so replies in the wrong order would fail.
  EXPECT_EQ(c.Read().Status, 200);
  EXPECT_EQ(c.Read().Status, 404);

  // fKeepConn FALSE closes after the response.
  c.Send("GET /MagazineSite/keep-off HTTP/1.1\r\nHost: x\r\n\r\n");
  HttpReply r = c.Read();
  EXPECT_EQ(r.Status, 201);
  EXPECT_EQ(r.Body, "created");
  // The request didn't ask for a close, so this one comes from the extension's choice.
  EXPECT_TRUE(c.ClosedWithin(5s));
}

TEST_F(KwhttpdTest, MalformedRequestsAnswer400AndClose) {
  Start();
  // Each case breaks one rule of the request syntax. Two disagreeing lengths, or a length next to
  // chunked coding, leave the end of the body ambiguous, so they are refused rather than resolved.
  // A transfer coding the server doesn't know is the one case with 501 in place of 400.
  struct Case {
    const char* Name;
    std::string Request;
    int Status;  // 0: closed without an answer
  } cases[] = {
      {"lone word", "GARBAGE\r\n\r\n", 400},
      {"missing version", "GET /MagazineSite/hello\r\nHost: x\r\n\r\n", 400},
      {"extra word", "GET /MagazineSite/hello HTTP/1.1 x\r\nHost: x\r\n\r\n", 400},
      {"not HTTP", "GET /MagazineSite/hello FOO/1.1\r\nHost: x\r\n\r\n", 400},
      {"blank in target", "GET /MagazineSite/a b HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"control byte in method", "G\x01T /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"header without colon", "GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n", 400},
      {"both lengths",
       "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       400},
      {"conflicting lengths",
       "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
       "Content-Length: 6\r\n\r\nhello!",
       400},
      {"bad length", "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5x\r\n\r\nhello", 400},
      {"bad escape", "GET /MagazineSite/%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"truncated escape", "GET /MagazineSite/a% HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"escaped NUL", "GET /MagazineSite/a%00b HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"no host", "GET /MagazineSite/hello HTTP/1.1\r\n\r\n", 400},
      {"unknown coding", "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
  };
  for (const Case& c : cases) {
    // A new connection per case, because the server closes after a malformed request.
    HttpConnection conn(Port());
    conn.Send(c.Request);
    HttpReply r = conn.Read();
    EXPECT_EQ(r.Status, c.Status) << c.Name;
    // After a syntax error the server can't tell where the next request would begin, so keeping
    // the connection could turn leftover bytes into a request.
    EXPECT_TRUE(conn.ClosedWithin(5s)) << c.Name;
  }
  ExpectStillServing();
}

TEST_F(KwhttpdTest, OversizedHeadersAnswer431) {
  Start();
  // Both sizes are over the limit. With the larger one much of the request may still be in transit
  // when the server decides, and closing a socket with unread input can reset it and lose the
  // answer; the 431 has to arrive even so.
  for (size_t size : {20u * 1024u, 100u * 1024u}) {
    HttpConnection c(Port());
    c.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(size, 'a') + "\r\n\r\n");
    HttpReply r = c.Read();
    EXPECT_EQ(r.Status, 431) << size;
  }
  // Just under the limit is fine.
  HttpReply r = Get("/MagazineSite/hello", "X-Big: " + std::string(15 * 1024, 'a') + "\r\n");
  EXPECT_EQ(r.Status, 200);
  ExpectStillServing();
}

TEST_F(KwhttpdTest, OversizedBodiesAnswer413) {
  // Sets the limit to 64 KiB, which the three requests below exceed by announcement, exceed by
  // streaming and meet exactly.
  Start({"--max-body", "65536"});
  {
    // Refused on the announced length, before the body is sent.
    HttpConnection c(Port());
    // No body byte follows, so a server that waited for the body first would not answer in time.
    c.Send("POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n");
    EXPECT_EQ(c.Read().Status, 413);
    EXPECT_TRUE(c.ClosedWithin(5s));
  }
  {
    // A chunked body is counted as it streams in.
    HttpConnection c(Port());
    std::string request = "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string chunk(10000, 'b');
    // Hexadecimal 2710 is 10000. Six chunks make 60000 bytes and still fit; the seventh brings
    // 70000 and crosses 65536.
    for (int i = 0; i < 8; ++i) request += "2710\r\n" + chunk + "\r\n";
    request += "0\r\n\r\n";
    c.Send(request);
    EXPECT_EQ(c.Read().Status, 413);
  }
  // Exactly 65536 bytes must pass: the limit itself is allowed.
  HttpReply r = Fetch(Port(), "POST", "/MagazineSite/echo", "", std::string(65536, 'c'));
  EXPECT_EQ(r.Status, 200);
  ExpectStillServing();
}

TEST_F(KwhttpdTest, StalledClientIsClosedWhileOthersAreServed) {
  Start({}, {"KW_HTTPD_TIMEOUT=1"});
  HttpConnection slow(Port());
  // The head stops inside a header value, so the server is left waiting for the rest.
  slow.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\nX-Partial: ");
  auto started = std::chrono::steady_clock::now();
  // These run while the stalled connection is still open, so it must not block them.
  for (int i = 0; i < 5; ++i) ExpectStillServing();
  EXPECT_TRUE(slow.ClosedWithin(5s));
  // The lower bound shows that the time-out closed the connection and not an immediate refusal.
  // It's a little under one second because the clock starts after the send.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
  ExpectStillServing();
}

TEST_F(KwhttpdTest, ConnectionsBeyondTheLimitWaitForAFreeSlot) {
  Start({"--threads", "1", "--connection-limit", "2"});
  // Held by pointer so that the test can close it midway and free its slot.
  auto first = std::make_unique<HttpConnection>(Port());
  HttpConnection second(Port());
  ASSERT_TRUE(first->Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Having the reply proves that the server has accepted this connection and that it occupies a
  // slot.
  ASSERT_EQ(first->Read().Status, 200);
  HttpConnection third(Port());
  // Connecting and sending succeed even before the server accepts, since the kernel completes the
  // handshake and buffers the bytes in the listen queue.
  third.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(third.Read(300ms).Status, 0);  // not accepted while two connections are open
  first.reset();
  // The request isn't sent again: the bytes buffered earlier are answered once the slot is free.
  EXPECT_EQ(third.Read().Status, 200);
}

TEST_F(KwhttpdTest, ConcurrentClients) {
  Start({"--threads", "4"});
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  // The lambda takes t by value because the loop changes it while the threads already run.
  for (int t = 0; t < 16; ++t)
    clients.emplace_back([&, t] {
      HttpConnection c(Port());
      for (int i = 0; i < 25; ++i) {
        // The text is unique to client and request, so a reply delivered to the wrong connection
        // or out of turn doesn't count.
        std::string body = "client " + std::to_string(t) + " request " + std::to_string(i);
        c.Send("POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body);
        HttpReply r = c.Read();
        // The echo ends with the body, so the tail is compared. The size test comes first because
        // the unsigned subtraction would wrap for a shorter reply.
        if (r.Status == 200 && r.Body.size() >= body.size() &&
            r.Body.compare(r.Body.size() - body.size(), body.size(), body) == 0)
          ++good;
      }
    });
  // The count is final only after the joins.
  for (auto& t : clients) t.join();
  EXPECT_EQ(good, 16 * 25);
}

// Requests whose bodies arrive after their heads wait on one worker while other connections'
// requests come and go; each must be answered as itself (its own target, headers and body).
TEST_F(KwhttpdTest, InterleavedSlowBodiesAreEachAnsweredAsThemselves) {
  Start({"--threads", "1"});
  constexpr int kSlow = 12;
  std::vector<std::unique_ptr<HttpConnection>> slow;
  // The lengths and letters differ for each i: 50 bytes for 0, rising to 59 for 9, then 61 and 62
  // for 10 and 11, where the number takes two digits.
  auto bodyOf = [](int i) { return "body-of-" + std::to_string(i) + "-" + std::string(40 + i, 'a' + i); };
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(Port()));
    // Odd connections announce Expect: 100-continue, but the body is sent without waiting for the
    // go-ahead; the final reply must still be the 200.
    std::string expect = i % 2 ? "Expect: 100-continue\r\n" : "";
    ASSERT_TRUE(slow.back()->Send("POST /MagazineSite/echo?slow=" + std::to_string(i) +
                                  " HTTP/1.1\r\nHost: x\r\nCookie: who=" + std::to_string(i) + "\r\n" + expect +
                                  "Content-Length: " + std::to_string(bodyOf(i).size()) + "\r\n\r\n"));
  }
  // Every body goes out in pieces, round-robin, with whole requests from other clients (with
  // longer heads, so that their buffers grow and move) between the pieces.
  for (std::size_t at = 0; at < 60; at += 12) {
    for (int i = 0; i < kSlow; ++i) {
      std::string body = bodyOf(i);
      if (at < body.size()) {
        ASSERT_TRUE(slow[i]->Send(body.substr(at, 12)));
      }
      // A separate client after each piece, 5 * 12 = 60 in all, whose cookie must come back whole
      // and unmixed with the waiting requests.
      HttpConnection other(Port());
      other.Send("GET /MagazineSite/var?HTTP_COOKIE HTTP/1.1\r\nHost: x\r\nCookie: other=" + std::string(2000, 'o') +
                 "\r\n\r\n");
      HttpReply r = other.Read();
      EXPECT_EQ(r.Status, 200);
      EXPECT_EQ(r.Body, "other=" + std::string(2000, 'o'));
    }
  }
  for (int i = 0; i < kSlow; ++i) {
    std::string body = bodyOf(i);
    // Just the bodies of 61 and 62 bytes have something left, one and two bytes. The others were
    // complete in the fifth round, and their replies wait in the socket.
    if (body.size() > 60) {
      ASSERT_TRUE(slow[i]->Send(body.substr(60)));
    }
    HttpReply r = slow[i]->Read();
    ASSERT_EQ(r.Status, 200) << i;
    // The query, the counts and the body all depend on i, so a mix-up between two waiting requests
    // shows in at least one of them.
    EXPECT_EQ(r.Body, "method=POST\npath=/echo\nquery=slow=" + std::to_string(i) + "\ncontent_type=\ntotal=" +
                          std::to_string(body.size()) + "\navailable=" + std::to_string(body.size()) + "\nbody=" + body)
        << i;
    // The same connection goes on with its own headers.
    slow[i]->Send("GET /MagazineSite/var?HTTP_COOKIE HTTP/1.1\r\nHost: x\r\nCookie: who=" + std::to_string(i) +
                  "\r\n\r\n");
    EXPECT_EQ(slow[i]->Read().Body, "who=" + std::to_string(i));
  }
}

TEST_F(KwhttpdTest, SlowBodiesMissTheirDeadlineAndGiveWay) {
  // One worker and four slots, with a body deadline of about a second that the clients below can't
  // meet at their pace.
  Start({"--threads", "1", "--connection-limit", "4", "--body-timeout", "1", "--min-body-rate", "1000"});
  const std::string head = "POST /MagazineSite/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
  // A body dribbled a byte at a time misses the deadline however steadily it comes.
  {
    auto started = std::chrono::steady_clock::now();
    HttpConnection slow(Port());
    slow.Send(head);
    int status = 0;
    // Each turn sends one byte and waits up to 100 ms for an answer, roughly 10 bytes a second
    // against the required 1000. Status 0 means no reply yet, so the loop goes on, for 4 seconds
    // at most.
    for (int i = 0; i < 40 && status == 0; ++i) {
      slow.Send("x");
      status = slow.Read(100ms).Status;
    }
    EXPECT_EQ(status, 408);
    // The answer must not come before the deadline, which rules out a refusal on sight.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms);
  }
  // Every slot held by a dribbler: a newcomer takes the slot of one of them.
  std::vector<std::unique_ptr<HttpConnection>> dribblers;
  // The first slow client went out of scope with its block, so four new ones can fill the limit of
  // 4.
  for (int i = 0; i < 4; ++i) {
    dribblers.push_back(std::make_unique<HttpConnection>(Port()));
    dribblers.back()->Send(head + "x");
  }
  // Gives the server time to accept all four and read their first body byte before the newcomer
  // arrives.
  std::this_thread::sleep_for(300ms);
  HttpConnection newcomer(Port());
  newcomer.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(newcomer.Read(900ms).Body, "hello");
}

TEST_F(KwhttpdTest, OutOfDescriptorsIdleConnectionsGiveWay) {
  // Far fewer descriptors than connection slots: the table never fills, accept runs out first.
  Start({"--threads", "1", "--timeout", "60"}, {}, 64);
  std::vector<std::unique_ptr<HttpConnection>> idle;
  for (int i = 0; i < 80; ++i) {
    idle.push_back(std::make_unique<HttpConnection>(Port()));
    idle.back()->Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
    // The result is ignored, because some of these connections are expected to get no reply.
    idle.back()->Read(300ms);  // those beyond the descriptors are closed at once, not left waiting
  }
  std::this_thread::sleep_for(1200ms);
  // Several newcomers in a row show that the server keeps recovering and didn't just have one
  // descriptor to spare.
  for (int i = 0; i < 3; ++i) {
    HttpConnection newcomer(Port());
    newcomer.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(newcomer.Read(2s).Body, "hello") << i;
  }
}

TEST_F(KwhttpdTest, TheClientLimitHoldsOnlyWhenEverySlotIsTaken) {
  // Six slots in total and a share of two for each client address; every connection here comes
  // from 127.0.0.1.
  Start({"--threads", "1", "--connection-limit", "6", "--client-limit", "2"});
  // With slots free, one address (a load balancer, a benchmark) holds more than its share.
  std::vector<std::unique_ptr<HttpConnection>> held;
  for (int i = 0; i < 6; ++i) {
    held.push_back(std::make_unique<HttpConnection>(Port()));
    held.back()->Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
    // Six connections from one address are three times its share, yet each is served because slots
    // were free when it came.
    EXPECT_EQ(held.back()->Read().Body, "hello") << i;
  }
  // Table full: a newcomer from an address past its share is turned away, and nobody's idle
  // connection is closed for it.
  std::this_thread::sleep_for(1200ms);
  HttpConnection newcomer(Port());
  newcomer.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(newcomer.ClosedWithin(3s));
  // The six old connections must still work, which shows that none was closed to make room.
  for (auto& c : held) {
    c->Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(c->Read().Body, "hello");
  }
}

// The repeating a to z lets a test notice lost, doubled or moved blocks in a large page. It has to
// match what the extension produces for /big?n.
std::string Alphabet(std::size_t n) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(KwhttpdTest, LargeResponsesGoOutAsTheyAreProduced) {
  Start();
  HttpConnection c(Port());
  c.Send("GET /MagazineSite/big?3000000 HTTP/1.1\r\nHost: x\r\n\r\n");
  HttpReply big = c.Read();
  EXPECT_EQ(big.Status, 200);
  EXPECT_EQ(big.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(big.Header("Content-Type"), "text/plain");
  // Compared inside EXPECT_TRUE so that a failure prints the size and not two texts of three
  // million characters.
  EXPECT_TRUE(big.Body == Alphabet(3000000)) << big.Body.size();
  // The connection goes on; small pages keep their length.
  c.Send("GET /MagazineSite/big?100 HTTP/1.1\r\nHost: x\r\n\r\n");
  HttpReply small = c.Read();
  EXPECT_EQ(small.Header("Content-Length"), "100");
  EXPECT_EQ(small.Body, Alphabet(100));
  // HEAD: the framing a GET would have, no body, and the connection goes on.
  HttpConnection head(Port());
  // Both requests go out at once, and the second asks for a close so that ReadUntilClose comes to
  // an end. The bytes are read unparsed because a HEAD reply announces a body that doesn't follow,
  // which a normal Read would wait for.
  head.Send(
      "HEAD /MagazineSite/big?3000000 HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string bytes = head.ReadUntilClose();
  // Searching from 1 skips the first status line at 0 and finds the start of the second reply.
  std::size_t second = bytes.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << bytes.substr(0, 500);
  EXPECT_NE(bytes.substr(0, second).find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // The first blank line, 4 bytes long, must end exactly where the second reply begins.
  EXPECT_EQ(bytes.substr(0, second).find("\r\n\r\n"), second - 4);  // no body after the head
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "hello");
  // HTTP/1.0 has no chunks: the body ends with the connection.
  HttpConnection old(Port());
  // The client asks for keep-alive, but without chunks or a known length just the close can mark
  // the end of the body, so the server has to answer Connection: close.
  old.Send("GET /MagazineSite/big?1000000 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  HttpReply whole = old.Read();
  EXPECT_EQ(whole.Header("Transfer-Encoding"), "");
  EXPECT_EQ(whole.Header("Connection"), "close");
  EXPECT_TRUE(whole.Body == Alphabet(1000000)) << whole.Body.size();
}

TEST_F(KwhttpdTest, ASlowReaderOfALargePageHoldsUpNobody) {
  // With a single worker, a blocking write to the slow reader would stop everything else.
  Start({"--threads", "1"});
  HttpConnection slow(Port());
  // Eight million bytes are meant to be more than the socket buffers take, so the server is left
  // with output it can't send yet.
  slow.Send("GET /MagazineSite/big?8000000 HTTP/1.1\r\nHost: x\r\n\r\n");
  std::this_thread::sleep_for(200ms);  // it reads nothing for now
  HttpConnection other(Port());
  other.Send("GET /MagazineSite/hello HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(other.Read(3s).Body, "hello");
  // Once the client reads, the rest must follow complete and in order.
  HttpReply big = slow.Read(30s);
  EXPECT_TRUE(big.Body == Alphabet(8000000)) << big.Body.size();
}

// The server's resident memory in kB.
long ResidentKb(pid_t pid) {
  // Works on Linux, where this file has a line such as "VmRSS:   12345 kB". The label is 6
  // characters long, and stol skips the blanks and stops before the unit, giving 12345. Without
  // such a line the result is -1.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST_F(KwhttpdTest, ResidentMemoryReturnsAfterALoadOfLargePages) {
  // Freed memory is given back at once under the address sanitizer too.
  const char* asan = std::getenv("ASAN_OPTIONS");
  Start({"--threads", "4"},
        {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  // Warms the server up, so that memory allocated at first use counts as idle and not as growth.
  for (int i = 0; i < 20; ++i) ExpectStillServing();
  long idle = ResidentKb(server_->Pid());
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 32; ++t)
    clients.emplace_back([&] {
      HttpConnection c(Port());
      for (int i = 0; i < 2; ++i) {
        c.Send("GET /MagazineSite/big?4400000 HTTP/1.1\r\nHost: x\r\n\r\n");
        // Checks the size alone; 64 pages of 4.4 MB come to about 280 MB, far more than may remain
        // resident.
        if (c.Read(60s).Body.size() == 4400000) ++good;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(good, 32 * 2);
  // Leaves the server time to notice the closed connections and release their buffers.
  std::this_thread::sleep_for(200ms);
  long after = ResidentKb(server_->Pid());
  std::printf("resident memory: %ld kB idle, %ld kB after 64 pages of 4.4 MB from 32 clients\n", idle, after);
  // Allows a fifth for noise: from 10000 kB idle, up to 12000 kB may remain.
  EXPECT_LE(after, idle + idle / 5) << "idle " << idle << " kB";
}

// --log writes one line per request in the common log format, with the time it took; the
// start-up lines name each module and its version, and its description only when it has one.
TEST_F(KwhttpdTest, TheRequestLogUsesTheCommonLogFormat) {
  Start({"--log"});
  EXPECT_EQ(Get("/MagazineSite/hello").Status, 200);
  // Stopped here and not in TearDown, so that the log is complete when it's read.
  EXPECT_EQ(server_->Stop(SIGTERM), 0) << server_->Stderr();
  std::string log = server_->Stderr();
  // Reset after the log has been copied, so TearDown finds no server and doesn't stop it again.
  server_.reset();
  // The leading newline ties the match to the start of a line. After the request come the status
  // 200 and the body size, 5 for "hello".
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(\n127\.0\.0\.1 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\] )"
                                        R"("GET /MagazineSite/hello HTTP/1\.1" 200 5 \d+\.\d{3}ms\n)")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(kwhttpd: loaded \S+ \(version \d+\.\d+\)(: \S.*)?\n)"))) << log;
  // An extension without a description must not leave an empty pair of quotes in the log.
  EXPECT_EQ(log.find("''"), std::string::npos) << log;
}

// A client speaking HTTP/2 from its first byte is told, in HTTP/2's framing, that its stream
// needs HTTP/1.1 (RST_STREAM with HTTP_1_1_REQUIRED), not sent an answer it cannot read.
TEST_F(KwhttpdTest, AnHttp2ClientWithPriorKnowledgeIsAskedForHttp11) {
  Start();
  HttpConnection c(Port());
  // The length is given because the text contains zero bytes, at which a plain literal would be
  // cut. It's the 24-byte connection preface plus one 9-byte frame header, 33 in all.
  ASSERT_TRUE(c.Send(std::string_view("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n\0\0\0\4\0\0\0\0\0", 33)));
  std::string reply = c.ReadUntilClose();
  // Two frames: a 9-byte header without payload, then the reset with a 9-byte header and a 4-byte
  // error code, 9 + 9 + 4 = 22. ReadUntilClose also makes the server's close part of the
  // expectation.
  const std::string expected("\0\0\0\4\0\0\0\0\0\0\0\4\3\0\0\0\0\1\0\0\0\x0d", 22);
  EXPECT_EQ(reply, expected);
  ExpectStillServing();
}

TEST_F(KwhttpdTest, SigtermFinishesRequestsAndTerminatesExtensions) {
  std::string marker = TempPath("kwhttpd-marker");
  // Removes a leftover from an earlier run that had the same process id.
  unlink(marker.c_str());
  Start({}, {"KW_ECHO_MARKER=" + marker});
  HttpConnection inFlight(Port());
  inFlight.Send("GET /MagazineSite/sleep?400 HTTP/1.1\r\nHost: x\r\n\r\n");
  // Lets the request reach the extension before the signal; sent too early, the signal would test
  // nothing in flight.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_->Stop(SIGTERM), 0) << server_->Stderr();
  // The process has exited by now, so the reply must already have been sent in full and is read
  // from the socket's buffer.
  HttpReply r = inFlight.Read();
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "slept");
  std::ifstream in(marker);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One extension file mounted three times is loaded and terminated once.
  EXPECT_EQ(text, "terminated 1\n");
  unlink(marker.c_str());
  // With the server gone nobody listens on the port, so connecting must fail.
  EXPECT_NE(HttpConnection(Port()).Connected(), true);
}

TEST(KwhttpdStartup, ModulesThatCannotServeStopTheServer) {
  const std::string bin = KW_BIN_DIR;
  // Each case makes one mount unusable and names a part of the message that must explain it. Env
  // is used where the module itself loads but is told to refuse.
  struct Case {
    const char* Name;
    std::string Mount;
    std::vector<std::string> Env;
    const char* Message;
  } cases[] = {
      {"no entry points",
       "/Site=" + bin + "/NotAnExtension.so",
       {},
       "does not export GetExtensionVersion HttpExtensionProc TerminateExtension"},
      {"missing file", "/Site=" + bin + "/NoSuchModule.so", {}, "cannot load"},
      {"refused", "/Site=" + kEcho, {"KW_ECHO_REFUSE=1"}, "GetExtensionVersion refused"},
      {"bad prefix", "Site=" + kEcho, {}, "must begin with '/'"},
  };
  for (const Case& c : cases) {
    Kwhttpd server({"--listen", "127.0.0.1:0", "--mount", c.Mount}, c.Env);
    EXPECT_EQ(server.Port(), 0u) << c.Name;
    // Exit status 1 stands for a server that couldn't start; a command line error gives 2, as the
    // last case shows.
    EXPECT_EQ(server.Wait(), 1) << c.Name;
    EXPECT_NE(server.Stderr().find(c.Message), std::string::npos) << c.Name << ": " << server.Stderr();
  }
  // Stays alive to the end of the test, so its port is taken when the second server tries to
  // listen on it.
  Kwhttpd first({"--listen", "127.0.0.1:0", "--mount", "/Site=" + kEcho});
  ASSERT_NE(first.Port(), 0u);
  Kwhttpd second({"--listen", "127.0.0.1:" + std::to_string(first.Port()), "--mount", "/Site=" + kEcho});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.Stderr().find("cannot listen on 127.0.0.1:"), std::string::npos) << second.Stderr();

  Kwhttpd usage({"--listen"});
  EXPECT_EQ(usage.Wait(), 2);
  EXPECT_NE(usage.Stderr().find("--listen needs a value"), std::string::npos) << usage.Stderr();
}

}  // namespace
