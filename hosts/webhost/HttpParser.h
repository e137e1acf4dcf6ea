// The HTTP/1.1 request parser of kwhttpd, apart from any socket: bytes go in, and out comes a
// complete request head, "need more", or an error with the status to answer it with. The
// chunked body decoder works the same way on the bytes after the head.
//
// The parser is strict where a lax reading lets a proxy in front and this server see different
// requests in the same bytes (request smuggling): every line of the head ends in CR LF or LF,
// a bare CR is refused, chunk lines and trailer lines end in CR LF only, a chunk size is hex
// digits alone (no blanks after it, not even before an extension), a trailer
// line is a well-formed header field, Content-Length is plain digits and comes once, and
// Content-Length together with Transfer-Encoding is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace webhost {

struct HttpLimits {
  std::size_t MaxHeaderBytes = 16 * 1024;  // request line and headers (and a chunked trailer)
  std::size_t MaxBodyBytes = 1024 * 1024;  // body, after chunked decoding
};

// A piece of the head, as an offset and length into the head's bytes: the bytes may move (a
// buffer that grows) while the head stays valid.
struct TextSpan {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
  std::string_view In(std::string_view bytes) const { return bytes.substr(Offset, Length); }
  std::string_view In(const char* bytes) const { return {bytes + Offset, Length}; }
  bool Empty() const { return Length == 0; }
};

struct HeadField {
  TextSpan Name;   // as the client spelled it
  TextSpan Value;  // without surrounding blanks
};

enum class BodyFraming { None, Length, Chunked };

// A request head that ParseRequestHead accepted. The spans index the bytes it was given.
struct RequestHead {
  std::size_t Length = 0;                              // bytes up to and including the empty line that ends the head
  TextSpan Method, Target, Version, Query, Authority;  // Authority: of an absolute-form target
  std::string Path;                                    // the target's path, percent-decoded ("*" for OPTIONS *)
  std::vector<HeadField> Fields;                       // in the order received
  bool Http11 = true;
  bool AsteriskForm = false;  // "OPTIONS * HTTP/1.1", a question to the server itself
  BodyFraming Framing = BodyFraming::None;
  std::uint64_t ContentLength = 0;
  bool KeepAlive = true;
  bool ExpectContinue = false;
  // Where the search for the end of the head resumes on the next call with more bytes; reset it
  // (or the whole head) for a new request.
  std::size_t ScanFrom = 0;
};

enum class ParseState { Complete, NeedMore, Error };

struct ParseResult {
  ParseState State = ParseState::NeedMore;
  unsigned Status = 0;       // with Error: the status to answer (400, 413, 414, 431, 501, 505...)
  const char* Detail = "";   // with Error: a sentence for the error page
  std::size_t Consumed = 0;  // with the body decoder: bytes of input used up
  static ParseResult Fail(unsigned status, const char* detail) { return {ParseState::Error, status, detail, 0}; }
};

// Parses the request head at the start of `bytes` (empty lines before the request line must
// have been dropped by the caller, see SkipEmptyLines). Complete: `head` describes the request
// and head.Length bytes belong to it. NeedMore: call again with the same bytes and more behind
// them, and the same `head` (it keeps where the search stopped). Error: answer head with
// Status and close the connection.
ParseResult ParseRequestHead(std::string_view bytes, const HttpLimits& limits, RequestHead& head);

// The number of CR and LF bytes at the start of `bytes`: the empty lines a robust server
// ignores before a request line.
std::size_t SkipEmptyLines(std::string_view bytes);

// Decodes a chunked body incrementally. Feed takes the bytes after the head (or after what the
// last call consumed) and appends the decoded data to `body`. Complete: the body and its trailer
// are done, Consumed bytes of this input belonged to them (the rest is the next request).
// NeedMore: all of the input was consumed; call again with the bytes that follow. Error: answer
// with Status and close.
class ChunkedDecoder {
 public:
  ParseResult Feed(std::string_view in, const HttpLimits& limits, std::string& body);
  void Reset() { *this = ChunkedDecoder(); }

 private:
  enum class Step { Size, Extension, SizeLf, Data, DataCr, DataLf, Trailer, TrailerLf, Done };
  Step step_ = Step::Size;
  std::uint64_t remaining_ = 0;
  unsigned sizeDigits_ = 0;  // hex digits of the size seen (leading zeros included)
  unsigned significantDigits_ = 0;
  std::size_t lineBytes_ = 0;  // bytes of chunk-size lines and trailer so far
  std::string trailerLine_;
};

// A whole request from one buffer: the head, then its body. For tests, tools and the fuzzer;
// the server works on the pieces above as bytes arrive.
struct WholeRequest {
  ParseResult Result;  // Complete only when the head and the whole body are there
  RequestHead Head;
  std::string Body;
  std::size_t Length = 0;  // with Complete: bytes of the request, leading empty lines included
};
WholeRequest ParseWholeRequest(std::string_view bytes, const HttpLimits& limits);

// A token as the HTTP grammar defines it (methods, header names): visible ASCII without
// separators.
bool IsHttpToken(std::string_view s);

}  // namespace webhost
