// The request parser on its own: a table of requests, each fed whole and byte by byte (the way
// a slow client delivers it), with the verdict the server must reach either way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HttpParser.h"

namespace {

using namespace webhost;

// What the server makes of a buffer: the request (Complete), "need more", or an error status.
struct Verdict {
  // The defaults are the answer for input that simply ran out, so a function can return an
  // untouched Verdict for "need more".
  ParseState State = ParseState::NeedMore;
  unsigned Status = 0;
  // Owned strings, because ByteByByte reads them out of a buffer that is gone when it returns.
  std::string Method, Path, Query, Authority, Body;
  bool KeepAlive = false;
  std::size_t Length = 0;
};

// Copies the fields of the head just for a complete request; otherwise they stay empty and State
// and Status tell the outcome.
Verdict FromWhole(std::string_view bytes, const HttpLimits& limits) {
  WholeRequest w = ParseWholeRequest(bytes, limits);
  Verdict v;
  v.State = w.Result.State;
  v.Status = w.Result.Status;
  if (w.Result.State == ParseState::Complete) {
    // The parts of the head are positions counted from the request line, so empty lines before it
    // must be cut off first, or In would pick the wrong bytes. Length still counts those lines.
    std::string_view head = bytes.substr(SkipEmptyLines(bytes));
    v.Method = w.Head.Method.In(head);
    v.Path = w.Head.Path;
    v.Query = w.Head.Query.In(head);
    v.Authority = w.Head.Authority.In(head);
    v.Body = w.Body;
    v.KeepAlive = w.Head.KeepAlive;
    v.Length = w.Length;
  }
  return v;
}

// Feeds one byte at a time as the server's connection does: the head parser sees the growing
// buffer, the chunk decoder only the bytes not yet consumed.
Verdict ByteByByte(std::string_view bytes, const HttpLimits& limits) {
  Verdict v;
  // What has arrived and is kept, without the empty lines cut from its front. Positions in head
  // refer to this buffer, so it must not lose bytes at the front once the head is being parsed.
  std::string in;
  RequestHead head;
  std::size_t skipped = 0, at = 0;
  bool haveHead = false;
  ChunkedDecoder decoder;
  std::string body;
  std::size_t bodyConsumed = 0;
  while (at < bytes.size()) {
    in.push_back(bytes[at++]);
    if (!haveHead) {
      // Empty lines are cut just while the head parser has not moved on; head carries its progress
      // from call to call. The count in skipped makes up for them in Length.
      if (head.ScanFrom == 0) {
        std::size_t skip = SkipEmptyLines(in);
        skipped += skip;
        in.erase(0, skip);
      }
      // Nothing but empty lines so far, so there is no head to parse yet.
      if (in.empty()) continue;
      ParseResult r = ParseRequestHead(in, limits, head);
      if (r.State == ParseState::NeedMore) continue;
      if (r.State == ParseState::Error) {
        v.State = ParseState::Error;
        v.Status = r.Status;
        return v;
      }
      haveHead = true;
      // The byte just added ended the head, so the decoder has nothing to read until the next one.
      // Without a chunked body control falls through, and a request with no body completes on this
      // same byte.
      if (head.Framing == BodyFraming::Chunked) continue;
    } else if (head.Framing == BodyFraming::Chunked) {
      // The decoder keeps its state and adds to body across calls, so it must get each byte once:
      // the view starts after the head and what earlier calls consumed. Bytes it left unconsumed
      // are shown to it again with the next one.
      ParseResult r = decoder.Feed(std::string_view(in).substr(head.Length + bodyConsumed), limits, body);
      bodyConsumed += r.Consumed;
      if (r.State == ParseState::Error) {
        v.State = ParseState::Error;
        v.Status = r.Status;
        return v;
      }
      if (r.State == ParseState::NeedMore) continue;
    }
    if (head.Framing != BodyFraming::Chunked) {
      // The subtraction cannot wrap, as the buffer holds the whole head by now. A length of 0
      // passes at once.
      if (in.size() - head.Length < head.ContentLength) continue;
      body = in.substr(head.Length, static_cast<std::size_t>(head.ContentLength));
      // Set here as well so that the sum for Length below holds for both kinds of framing.
      bodyConsumed = body.size();
    }
    v.State = ParseState::Complete;
    v.Method = head.Method.In(in);
    v.Path = head.Path;
    v.Query = head.Query.In(in);
    v.Authority = head.Authority.In(in);
    v.Body = body;
    v.KeepAlive = head.KeepAlive;
    // Must equal what FromWhole reports: for two empty lines before a GET, skipped is 4 and the
    // head makes up the rest.
    v.Length = skipped + head.Length + bodyConsumed;
    return v;
  }
  // The bytes ran out before a verdict, so State is still NeedMore.
  return v;
}

// A mark for the table, not a status from the parser: the test checks State for it and does not
// compare Status.
constexpr unsigned kOk = 200;  // Complete
constexpr unsigned kMore = 0;  // NeedMore

struct Case {
  std::string Name;
  std::string Bytes;
  unsigned Expect;        // kOk, kMore or the error status
  std::string Body = {};  // with kOk
  // The default fits HTTP/1.1 without "Connection: close"; an HTTP/1.0 case that does not ask for
  // keep-alive has to say false.
  bool KeepAlive = true;  // with kOk
};

// A std::string and not a literal, so that the cases can join it to literals with +.
const std::string kH = "Host: a\r\n";

// The sizes here depend on the limits of 1024 the test sets. Content-Length 2000 and chunk size
// 800 (hex, 2048) are past the body limit and expect 413; raising the limit would turn them into
// "need more".
std::vector<Case> HandWrittenCases() {
  // Some cases rest on exact bytes. The target with a NUL gives its length, 19, since a literal
  // alone would end at the NUL. The chunk size 10000000000000003 is 2^64 + 3: a 64-bit sum that
  // wrapped would read 3, fit "abc" and accept the request, so 413 shows that the overflow is
  // noticed.
  return {
      // The head.
      {"simple get", "GET / HTTP/1.1\r\n" + kH + "\r\n", kOk},
      {"bare lf lines", "GET / HTTP/1.1\n" + std::string("Host: a\n\n"), kOk},
      {"empty lines before", "\r\n\r\nGET / HTTP/1.1\r\n" + kH + "\r\n", kOk},
      {"half a head", "GET / HTTP/1.1\r\nHo", kMore},
      {"no empty line yet", "GET / HTTP/1.1\r\n" + kH, kMore},
      {"http/1.0 without host", "GET / HTTP/1.0\r\n\r\n", kOk, "", false},
      {"http/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", kOk, "", true},
      {"http/1.1 without host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"empty host", "GET / HTTP/1.1\r\nHost:\r\n\r\n", kOk},
      {"empty host with blanks", "GET / HTTP/1.1\r\nHost:  \r\n\r\n", kOk},
      {"two hosts", "GET / HTTP/1.1\r\n" + kH + kH + "\r\n", 400},
      {"host with user", "GET / HTTP/1.1\r\nHost: u@a\r\n\r\n", 400},
      {"host with bad port", "GET / HTTP/1.1\r\nHost: a:8x\r\n\r\n", 400},
      {"host ipv6", "GET / HTTP/1.1\r\nHost: [::1]:80\r\n\r\n", kOk},
      {"http/2.0", "GET / HTTP/2.0\r\n" + kH + "\r\n", 505},
      {"lower-case version", "GET / http/1.1\r\n" + kH + "\r\n", 400},
      {"two blanks in line", "GET  / HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"trailing blank in line", "GET / HTTP/1.1 \r\n" + kH + "\r\n", 400},
      {"tab in line", "GET\t/ HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"no version", "GET /\r\n" + kH + "\r\n", 400},
      {"method with separator", "GE(T / HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"nul in target", std::string("GET /a\0b HTTP/1.1\r\n", 19) + kH + "\r\n", 400},
      {"bad escape in target", "GET /a%zz HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"escaped nul in target", "GET /a%00 HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"relative target", "GET a/b HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"options star", "OPTIONS * HTTP/1.1\r\n" + kH + "\r\n", kOk},
      {"get star", "GET * HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"authority form", "CONNECT a:443 HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"absolute form", "GET http://b:81/x?q HTTP/1.1\r\n" + kH + "\r\n", kOk},
      {"absolute form bad authority", "GET http://b c/x HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"absolute form empty authority", "GET http:///x HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"folded header", "GET / HTTP/1.1\r\n" + kH + "X: a\r\n b\r\n\r\n", 400},
      {"blank before colon", "GET / HTTP/1.1\r\n" + kH + "X : a\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\n" + kH + "X\r\n\r\n", 400},
      {"empty header name", "GET / HTTP/1.1\r\n" + kH + ": a\r\n\r\n", 400},
      {"bare cr in value", "GET / HTTP/1.1\r\n" + kH + "X: a\rb\r\n\r\n", 400},
      {"lone cr line", "GET / HTTP/1.1\r\n" + kH + "\r\r\n\r\n", 400},
      {"del in value", "GET / HTTP/1.1\r\n" + kH + "X: a\x7f\r\n\r\n", 400},
      {"obs-text in value", "GET / HTTP/1.1\r\n" + kH + "X: caf\xe9\r\n\r\n", kOk},
      {"close", "GET / HTTP/1.1\r\n" + kH + "Connection: close\r\n\r\n", kOk, "", false},
      {"close in a list", "GET / HTTP/1.1\r\n" + kH + "Connection: Upgrade, CLOSE\r\n\r\n", kOk, "", false},
      {"close then keep-alive", "GET / HTTP/1.1\r\n" + kH + "Connection: close\r\nConnection: keep-alive\r\n\r\n", kOk,
       "", false},
      {"keep-alive then close", "GET / HTTP/1.0\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", kOk, "",
       false},
      {"expect continue", "POST / HTTP/1.1\r\n" + kH + "Expect: 100-continue\r\nContent-Length: 1\r\n\r\nx", kOk, "x"},
      {"expect other", "POST / HTTP/1.1\r\n" + kH + "Expect: tea\r\n\r\n", 417},
      // Content-Length.
      {"length body", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 3\r\n\r\nabc", kOk, "abc"},
      {"length body short", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 3\r\n\r\nab", kMore},
      {"length leading zeros", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 0000000000000000000003\r\n\r\nabc", kOk,
       "abc"},
      {"length zero", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 0\r\n\r\n", kOk, ""},
      {"length negative", "POST / HTTP/1.1\r\n" + kH + "Content-Length: -1\r\n\r\n", 400},
      {"length plus", "POST / HTTP/1.1\r\n" + kH + "Content-Length: +3\r\n\r\nabc", 400},
      {"length list", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 3, 3\r\n\r\nabc", 400},
      {"length blank inside", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 3 3\r\n\r\nabc", 400},
      {"length hex", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 0x3\r\n\r\nabc", 400},
      {"length empty", "POST / HTTP/1.1\r\n" + kH + "Content-Length:\r\n\r\n", 400},
      {"length twice", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400},
      {"length over limit", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 2000\r\n\r\n", 413},
      {"length huge", "POST / HTTP/1.1\r\n" + kH + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
      {"length and chunked",
       "POST / HTTP/1.1\r\n" + kH + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      // Transfer-Encoding.
      {"chunked", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", kOk, "abc"},
      {"chunked two chunks",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\nA\r\n0123456789\r\n0\r\n\r\n", kOk,
       "a0123456789"},
      {"chunked case", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: Chunked\r\n\r\n0\r\n\r\n", kOk, ""},
      {"chunked on http/1.0 closes",
       "POST / HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n", kOk, "x",
       false},
      {"gzip", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: gzip\r\n\r\n", 501},
      {"gzip then chunked", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"te twice",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"chunk extension", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3;a=b\r\nabc\r\n0;x\r\n\r\n",
       kOk, "abc"},
      {"chunk extension after blank",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3 ;a\r\nabc\r\n0\r\n\r\n", 400},
      {"bare cr refused before the head ends", "GET / HTTP/1.1\r\n" + kH + "X: a\rb", 400},
      {"chunk size bare lf", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3\nabc\r\n0\r\n\r\n", 400},
      {"chunk extension bare lf",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3;a\nabc\r\n0\r\n\r\n", 400},
      {"chunk extension bare cr",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3;a\rb\r\nabc\r\n0\r\n\r\n", 400},
      {"chunk size two numbers",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3 2\r\nabc\r\n0\r\n\r\n", 400},
      {"chunk size trailing blank",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3 \r\nabc\r\n0\r\n\r\n", 400},
      {"chunk size empty", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n\r\nabc\r\n0\r\n\r\n", 400},
      {"chunk size sign", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n+3\r\nabc\r\n0\r\n\r\n", 400},
      {"chunk size 0x", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0x3\r\nabc\r\n0\r\n\r\n", 400},
      {"chunk size leading zeros",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n00000000000000000000003\r\nabc\r\n0\r\n\r\n",
       kOk, "abc"},
      {"chunk size past limit", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n800\r\n", 413},
      {"chunk size overflow",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n10000000000000003\r\nabc\r\n0\r\n\r\n", 413},
      {"chunk data too long", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n",
       400},
      {"chunk data bare lf", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\n0\r\n\r\n", 400},
      {"chunked body incomplete", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n3\r\nab", kMore},
      {"last chunk without end", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\n", kMore},
      {"trailer", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\nY: \r\n\r\n", kOk, ""},
      {"trailer without colon", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\nXT\r\n\r\n", 400},
      {"trailer bare cr", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: a\rb\r\n\r\n", 400},
      {"trailer lone cr", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\r\n", 400},
      {"trailer bare lf", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: a\n\r\n", 400},
      {"end bare lf", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\n\n", 400},
      {"next request as trailer",
       "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\nGET /x HTTP/1.1\r\n" + kH + "\r\n", 400},
      {"trailer folded", "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: a\r\n b\r\n\r\n", 400},
  };
}

// Cases made from byte classes: every byte in a header name, in a header value, in the target
// and as a chunk-size digit, each with the verdict the grammar gives it.
std::vector<Case> ByteClassCases() {
  std::vector<Case> cases;
  auto hex = [](unsigned b) {
    char t[8];
    std::snprintf(t, sizeof t, "%02x", b);
    return std::string(t);
  };
  // Counts in unsigned, because an 8-bit counter would wrap before 256 and the loop would not end.
  for (unsigned b = 0; b < 256; ++b) {
    char ch = static_cast<char>(b);
    // The range check comes first and matters for NUL: strchr would find it as the end of the
    // string of separators.
    bool tchar = b > 0x20 && b < 0x7f && !std::strchr("\"(),/:;<=>?@[\\]{}", ch);
    // Left out are the bytes that give the line another shape: with ':' it reads "X:Y: v", a valid
    // header named X, and CR or LF touches the line's end.
    if (b != '\r' && b != '\n' && b != ':')
      cases.push_back({"name byte " + hex(b), "GET / HTTP/1.1\r\n" + kH + "X" + std::string(1, ch) + "Y: v\r\n\r\n",
                       tchar ? kOk : 400u});
    // Bytes from 0x80 up are allowed in a value; of the control bytes just the tab is.
    bool fieldByte = (b >= 0x20 && b != 0x7f) || b == '\t';
    // CR stays in and expects 400, as a bare CR within a line. LF would end the line and leave "b"
    // as a header without colon, which tests something else.
    if (b != '\n')
      cases.push_back({"value byte " + hex(b), "GET / HTTP/1.1\r\n" + kH + "X: a" + std::string(1, ch) + "b\r\n\r\n",
                       fieldByte ? kOk : 400u});
    // '%' is out because the target would read "/a%b": one hex digit where an escape needs two.
    bool targetByte = b > 0x20 && b < 0x7f && b != '%';
    // A blank would end the target early and so test the request line's shape, not the target's
    // bytes.
    if (b != '\n' && b != '\r' && b != ' ')
      cases.push_back({"target byte " + hex(b), "GET /a" + std::string(1, ch) + "b HTTP/1.1\r\n" + kH + "\r\n",
                       targetByte ? kOk : 400u});
  }
  // Besides plain sizes the list has signs, a prefix, blanks and extensions, so the expected
  // verdict is worked out below and not written beside each.
  for (const char* digits : {"1", "01", "001", "000000000000000000000001", "a", "A", "f", "F", "1a", "0x1", "g", "-1",
                             " 1", "1 ", "1\t", "1;", "1;a=\"b\""}) {
    std::string size = digits;
    unsigned n = 0;
    bool valid = !size.empty() && size.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    // Reached just for pure hex digits, as stoul itself would take "0x1", "-1" and " 1". "1a"
    // gives 26 bytes of data.
    if (valid) n = static_cast<unsigned>(std::stoul(size, nullptr, 16));
    // Entries with an extension are not valid by the digit test above and keep n = 0. They must
    // announce a size of 1, the length data falls back to.
    bool ext = size.back() == ';' || size.find(";a") != std::string::npos;
    std::string data(n ? n : 1, 'z');
    cases.push_back(
        {"chunk size '" + size + "'",
         "POST / HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + data + "\r\n0\r\n\r\n",
         valid || ext ? kOk : 400u, data});
  }
  return cases;
}

// Both ways of feeding must reach the same expected verdict, which shows that no result depends on
// how the bytes are split.
TEST(RequestParser, EveryCaseWholeAndByteByByte) {
  HttpLimits limits;
  limits.MaxHeaderBytes = 1024;
  limits.MaxBodyBytes = 1024;
  std::vector<Case> cases = HandWrittenCases();
  // The vector returned by the call lives as long as the loop, so its cases can be moved out one
  // by one.
  for (Case& c : ByteClassCases()) cases.push_back(std::move(c));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (bool whole : {true, false}) {
      SCOPED_TRACE(whole ? "whole" : "byte by byte");
      Verdict v = whole ? FromWhole(c.Bytes, limits) : ByteByByte(c.Bytes, limits);
      if (c.Expect == kOk) {
        // ASSERT leaves the whole test, so the cases after a wrong State do not run; the two
        // traces name the case and the way it was fed.
        ASSERT_EQ(v.State, ParseState::Complete) << "status " << v.Status;
        EXPECT_EQ(v.Body, c.Body);
        EXPECT_EQ(v.KeepAlive, c.KeepAlive);
        // Each accepted case is exactly one request. This fails if the parser stops short of the
        // end, which State and Body alone might not show.
        EXPECT_EQ(v.Length, c.Bytes.size());
      } else if (c.Expect == kMore) {
        EXPECT_EQ(v.State, ParseState::NeedMore) << "status " << v.Status;
      } else {
        ASSERT_EQ(v.State, ParseState::Error);
        EXPECT_EQ(v.Status, c.Expect);
      }
    }
  }
}

// Path is expected with its escapes decoded, the query as sent. Authority comes from the target
// alone: with "Host: other" in each request, a target such as "/" still gives an empty one.
TEST(RequestParser, TargetFormsGiveThePathQueryAndAuthority) {
  HttpLimits limits;
  struct TargetCase {
    const char* Target;
    const char* Path;
    const char* Query;
    const char* Authority;
  } cases[] = {
      {"/a%20b?x=1&y", "/a b", "x=1&y", ""},
      {"/", "/", "", ""},
      {"http://example.com:8080/p?q", "/p", "q", "example.com:8080"},
      {"HTTP://Example.com", "/", "", "Example.com"},
      {"http://h?x", "/", "x", "h"},
      {"*", "*", "", ""},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.Target);
    // "*" is a valid target for OPTIONS; with GET it would be refused.
    std::string method = std::string(c.Target) == "*" ? "OPTIONS" : "GET";
    Verdict v = FromWhole(method + " " + c.Target + " HTTP/1.1\r\nHost: other\r\n\r\n", limits);
    ASSERT_EQ(v.State, ParseState::Complete);
    EXPECT_EQ(v.Path, c.Path);
    EXPECT_EQ(v.Query, c.Query);
    EXPECT_EQ(v.Authority, c.Authority);
  }
}

// Neither request is complete, so the parser must refuse on size alone and not wait for a line end
// that may not come.
TEST(RequestParser, HeadLimitsAnswer414Or431) {
  HttpLimits limits;
  limits.MaxHeaderBytes = 1024;
  // 1105 bytes without a line end: the request line itself is past 1024, hence 414.
  std::string longLine = "GET /" + std::string(1100, 'a');
  // Here the request line is complete and a header value runs on, 1128 bytes in all, hence 431.
  std::string longHead = "GET / HTTP/1.1\r\n" + kH + "X: " + std::string(1100, 'b');
  for (bool whole : {true, false}) {
    Verdict line = whole ? FromWhole(longLine, limits) : ByteByByte(longLine, limits);
    Verdict head = whole ? FromWhole(longHead, limits) : ByteByByte(longHead, limits);
    EXPECT_EQ(line.Status, 414u);
    EXPECT_EQ(head.Status, 431u);
  }
}

// A server reads the next request from where the last one ended, so Length must stop exactly at
// the boundary although more bytes follow.
TEST(RequestParser, PipelinedRequestsEndWhereTheNextBegins) {
  HttpLimits limits;
  std::string first = "POST /1 HTTP/1.1\r\n" + kH + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n";
  std::string second = "GET /2 HTTP/1.1\r\n" + kH + "\r\n";
  Verdict v = FromWhole(first + second, limits);
  ASSERT_EQ(v.State, ParseState::Complete);
  // The check below cannot replace this one: if Length missed the final CR LF, the second parse
  // would skip it as an empty line and still find "/2".
  EXPECT_EQ(v.Length, first.size());
  // The temporary string lives until the call returns, and the Verdict owns its strings, so
  // next.Path can be read afterwards.
  Verdict next = FromWhole((first + second).substr(v.Length), limits);
  EXPECT_EQ(next.Path, "/2");
}

}  // namespace
