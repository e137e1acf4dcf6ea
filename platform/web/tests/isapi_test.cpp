// The extension entry points over a control block the test plays the server for: version,
// requests handled and not, bodies beyond the first bytes, long server variables, failures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "rtl/AnsiString.h"
#include "rtl/Resources.h"
#include "web/ISAPIApp.h"
#include "web/Isapi.h"

using namespace rtl::literals;

namespace {

// One request as a server would hand it to an extension, and what the extension sent back.
struct FakeServer {
  // Holds raw pointers into the strings below, and `this` as ConnID, so the object has to stay
  // where it was built. A string assigned after construction needs its pointer set again.
  EXTENSION_CONTROL_BLOCK ecb{};
  std::string method, query, path, contentType, body;
  // Offset in body of the next byte ReadClient hands out. It starts just past the bytes that
  // lpbData already offers.
  std::size_t readAt = 0;
  std::size_t bodyCutAt = std::string::npos;  // ReadClient stops here (a client that went away)
  std::map<std::string, std::string> variables;
  // Counts the header requests, so a test can tell a head sent once from none or two. status and
  // headers keep the last call, while written grows with every WriteClient.
  int headerCalls = 0;
  std::string status, headers, written;
  std::vector<std::size_t> writes;  // the size of each WriteClient

  FakeServer(std::string m, std::string p, std::string q = "", std::string b = "", std::size_t available = 0)
      : method(std::move(m)), query(std::move(q)), path(std::move(p)), body(std::move(b)) {
    ecb.cbSize = sizeof ecb;
    ecb.dwVersion = HSE_VERSION;
    ecb.ConnID = this;
    ecb.lpszMethod = method.data();
    ecb.lpszQueryString = query.data();
    ecb.lpszPathInfo = path.data();
    ecb.lpszContentType = contentType.data();
    // The block announces the full size but offers just the first part. With 100000 bytes and 4096
    // available, the remaining 95904 have to be fetched through ReadClient.
    ecb.cbTotalBytes = static_cast<DWORD>(body.size());
    ecb.cbAvailable = static_cast<DWORD>(std::min(available, body.size()));
    ecb.lpbData = reinterpret_cast<LPBYTE>(body.data());
    readAt = ecb.cbAvailable;
    // The callbacks are plain function pointers, so these lambdas capture nothing and find their
    // FakeServer again through the connection handle.
    ecb.GetServerVariable = [](HCONN c, LPSTR name, LPVOID buffer, LPDWORD size) -> BOOL {
      auto* s = static_cast<FakeServer*>(c);
      auto it = s->variables.find(name);
      if (it == s->variables.end()) {
        SetLastError(ERROR_INVALID_INDEX);
        return FALSE;
      }
      // The size counts the terminating NUL: a value of 2000 characters needs 2001 bytes. A
      // smaller buffer gets that size back with ERROR_INSUFFICIENT_BUFFER, so the caller can ask
      // again.
      DWORD needed = static_cast<DWORD>(it->second.size() + 1);
      if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
      }
      std::memcpy(buffer, it->second.c_str(), needed);
      *size = needed;
      return TRUE;
    };
    ecb.WriteClient = [](HCONN c, LPVOID buffer, LPDWORD bytes, DWORD) -> BOOL {
      static_cast<FakeServer*>(c)->written.append(static_cast<const char*>(buffer), *bytes);
      static_cast<FakeServer*>(c)->writes.push_back(*bytes);
      return TRUE;
    };
    ecb.ReadClient = [](HCONN c, LPVOID buffer, LPDWORD size) -> BOOL {
      auto* s = static_cast<FakeServer*>(c);
      std::size_t end = std::min(s->body.size(), s->bodyCutAt);
      // The inner min keeps the unsigned subtraction from wrapping once readAt has passed end. At
      // the end of the data the call still succeeds, with zero bytes.
      std::size_t n = std::min<std::size_t>({*size, end - std::min(end, s->readAt), 1000});  // small pieces
      std::memcpy(buffer, s->body.data() + s->readAt, n);
      s->readAt += n;
      *size = static_cast<DWORD>(n);
      return TRUE;
    };
    ecb.ServerSupportFunction = [](HCONN c, DWORD request, LPVOID buffer, LPDWORD, LPDWORD) -> BOOL {
      auto* s = static_cast<FakeServer*>(c);
      if (request != HSE_REQ_SEND_RESPONSE_HEADER_EX) return FALSE;
      auto* info = static_cast<HSE_SEND_HEADER_EX_INFO*>(buffer);
      ++s->headerCalls;
      // The texts are taken by their counts, not up to a NUL, so a wrong cchStatus or cchHeader
      // shows up in the comparison.
      s->status.assign(info->pszStatus, info->cchStatus);
      s->headers.assign(info->pszHeader, info->cchHeader);
      return TRUE;
    };
  }
};

// Loads the extension for each test and unloads it afterwards. The three entry points are
// addresses inside that module, valid while it stays loaded.
class Extension : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/WebTestExtension.so");
    ASSERT_NE(module_, nullptr) << rtl::LastLoadError();
    version_ = reinterpret_cast<PFN_GETEXTENSIONVERSION>(rtl::GetProcAddress(module_, "GetExtensionVersion"));
    proc_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(rtl::GetProcAddress(module_, "HttpExtensionProc"));
    terminate_ = reinterpret_cast<PFN_TERMINATEEXTENSION>(rtl::GetProcAddress(module_, "TerminateExtension"));
    ASSERT_TRUE(version_ && proc_ && terminate_);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, hence the null checks. The extension
    // is terminated before its module is freed, because terminate_ points into it.
    if (terminate_) terminate_(HSE_TERM_MUST_UNLOAD);
    if (module_) rtl::FreeLibrary(module_);
  }
  rtl::HMODULE module_ = nullptr;
  PFN_GETEXTENSIONVERSION version_ = nullptr;
  PFN_HTTPEXTENSIONPROC proc_ = nullptr;
  PFN_TERMINATEEXTENSION terminate_ = nullptr;
};

}  // namespace

TEST_F(Extension, ReportsVersionTwoAndItsTitle) {
  HSE_VERSION_INFO info{};
  ASSERT_TRUE(version_(&info));
  EXPECT_EQ(info.dwExtensionVersion, 0x00020000u);
  EXPECT_EQ(info.lpszExtensionDesc, "Extensión de prueba"_ansi);
}

TEST_F(Extension, AHandledRequestSendsHeaderAndContentAndReadsTheWholeBody) {
  std::string body(100000, 'x');
  FakeServer s("POST", "/ECO", "a=1", body, 4096);
  s.contentType = "text/plain";
  // The assignment may have moved the string's buffer, so the block is pointed at it again.
  s.ecb.lpszContentType = s.contentType.data();
  s.variables["HTTP_X_LARGO"] = std::string(2000, 'l');
  s.variables["REMOTE_ADDR"] = "10.0.0.7";
  ASSERT_EQ(proc_(&s.ecb), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  // Method, path, query, content type, body length, length of the long variable, remote address.
  // The 100000 shows that the bytes beyond the first 4096 arrived. This text has 45 characters,
  // which is the Content-Length expected below.
  std::string content = "POST|/ECO|a=1|text/plain|100000|2000|10.0.0.7";
  EXPECT_EQ(s.headerCalls, 1);
  EXPECT_EQ(s.status, "200 OK");
  EXPECT_EQ(s.headers, "Content-Type: text/html; charset=windows-1252\r\nContent-Length: " +
                           std::to_string(content.size()) + "\r\nX-Eco: 1\r\n\r\n");
  EXPECT_EQ(s.written, content);
  EXPECT_EQ(s.ecb.dwHttpStatusCode, 200u);
}

TEST_F(Extension, UnhandledAndFailedRequestsReturnTheErrorStatus) {
  // No action takes "/": nothing is written, so the server answers with its own page.
  FakeServer unhandled("GET", "/");
  EXPECT_EQ(proc_(&unhandled.ecb), static_cast<DWORD>(HSE_STATUS_ERROR));
  EXPECT_EQ(unhandled.headerCalls, 0);
  EXPECT_EQ(unhandled.written, "");

  FakeServer failed("GET", "/falla");
  // The entry point reports an error even though the extension has sent a 500 page of its own.
  EXPECT_EQ(proc_(&failed.ecb), static_cast<DWORD>(HSE_STATUS_ERROR));
  EXPECT_EQ(failed.status, "500 Internal Server Error");
  EXPECT_NE(failed.written.find("<p>Exception: EInOutError</p><p>Message: File access denied</p>"), std::string::npos);

  // A body that stops short of its announced size fails the request the same way.
  FakeServer cut("POST", "/eco", "", std::string(5000, 'y'), 100);
  // 100 bytes come with the block and ReadClient stops at offset 3000 of 5000. From then on it
  // succeeds with zero bytes, which the extension has to take as the end.
  cut.bodyCutAt = 3000;
  EXPECT_EQ(proc_(&cut.ecb), static_cast<DWORD>(HSE_STATUS_ERROR));
  EXPECT_NE(cut.written.find("The request body ended after 3000 of 5000 bytes"), std::string::npos);
}

// A page written in pieces leaves in pieces once it passes the stream threshold, with no
// Content-Length; a smaller one goes out whole with its length. A failure after the head is out
// cuts the page off: no error page is appended to what the client already has.
TEST_F(Extension, ALargePageGoesOutAsItIsWritten) {
  auto expected = [](std::size_t n) {
    std::string s;
    // The alphabet starts again at every 1000th byte: byte 999 is 'l' and byte 1000 is 'a'. A
    // piece lost, repeated or out of order therefore tends to break the pattern.
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 1000 % 26);
    return s;
  };
  // The sizes stand on both sides of the limit: one byte below the threshold still goes out whole,
  // exactly the threshold is streamed.
  struct Case {
    std::size_t Bytes;
    bool Streamed;
  } cases[] = {{1000, false}, {web::kStreamThreshold - 1, false}, {web::kStreamThreshold, true}, {300500, true}};
  for (const Case& c : cases) {
    FakeServer s("GET", "/eco", "escribe=" + std::to_string(c.Bytes));
    ASSERT_EQ(proc_(&s.ecb), static_cast<DWORD>(HSE_STATUS_SUCCESS)) << c.Bytes;
    EXPECT_EQ(s.headerCalls, 1) << c.Bytes;
    EXPECT_EQ(s.written, expected(c.Bytes)) << c.Bytes;
    EXPECT_EQ(s.headers.find("Content-Length: " + std::to_string(c.Bytes)) != std::string::npos, !c.Streamed)
        << c.Bytes << ": " << s.headers;
    if (c.Streamed) {
      EXPECT_EQ(s.headers.find("Content-Length"), std::string::npos) << c.Bytes;
      EXPECT_GE(s.writes.size(), c.Bytes / web::kStreamThreshold) << c.Bytes;
      // Bounds the size of a single write, so a large page cannot be collected and sent in one go.
      for (std::size_t w : s.writes) EXPECT_LT(w, web::kStreamThreshold + 1000) << c.Bytes;
    }
  }

  FakeServer broken("GET", "/eco", "escribe=200000&falla");
  EXPECT_EQ(proc_(&broken.ecb), static_cast<DWORD>(HSE_STATUS_ERROR));
  EXPECT_EQ(broken.headerCalls, 1);
  EXPECT_EQ(broken.status, "200 OK");
  ASSERT_GE(broken.written.size(), web::kStreamThreshold);
  // What arrived must be an exact beginning of the page, whatever its length. An error page
  // appended to it would break the pattern, and the status stays 200 because the head had already
  // left.
  EXPECT_EQ(broken.written, expected(broken.written.size()));
}

TEST_F(Extension, ServesAgainAfterTerminateExtension) {
  FakeServer first("GET", "/eco");
  EXPECT_EQ(proc_(&first.ecb), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  // An advisory unload leaves the module loaded, so the same entry point is called again without a
  // new GetExtensionVersion.
  EXPECT_TRUE(terminate_(HSE_TERM_ADVISORY_UNLOAD));
  FakeServer second("GET", "/eco");
  EXPECT_EQ(proc_(&second.ecb), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  // The query, content type and body are empty, and the two server variables the fake does not
  // know come out as length 0 and empty text.
  EXPECT_EQ(second.written, "GET|/eco|||0|0|");
}
