// The request parser of kwhttpd (see HttpParser.h).
#include "HttpParser.h"

#include <cctype>
#include <cstring>

#include "CaselessText.h"
#include "HttpTarget.h"

namespace webhost {

namespace {

// Whether a request target holds only visible ASCII (no blanks, no control bytes, no NUL).
bool IsVisibleAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// A header value: visible characters, blanks and tabs, bytes above ASCII; no control bytes.
struct FieldValueTable {
  bool Is[256] = {};
  constexpr FieldValueTable() {
    for (int c = 0; c < 256; ++c) Is[c] = (c >= 0x20 && c != 0x7f) || c == '\t';
  }
};
constexpr FieldValueTable kFieldValue;

bool IsFieldValue(std::string_view s) {
  for (unsigned char c : s)
    if (!kFieldValue.Is[c]) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A Host value or the authority of an absolute-form target: a registered name or IPv4 address
// (unreserved, sub-delims, percent escapes) or a bracketed IPv6 literal, then an optional
// ":port" of digits. No user information.
bool IsValidHost(std::string_view h) {
  if (h.empty()) return false;
  std::string_view port;
  if (h.front() == '[') {
    size_t close = h.find(']');
    if (close == std::string_view::npos || close < 3) return false;
    for (unsigned char c : h.substr(1, close - 1))
      if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    std::string_view rest = h.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else {
    size_t colon = h.find(':');
    std::string_view name = h.substr(0, colon);
    if (colon != std::string_view::npos) port = h.substr(colon + 1);
    if (name.empty()) return false;
    for (unsigned char c : name)
      if (!std::isalnum(c) && !std::strchr("-._~%!$&'()*+,;=", c)) return false;
  }
  if (port.find_first_not_of("0123456789") != std::string_view::npos || port.size() > 5) return false;
  return true;
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

TextSpan SpanOf(std::string_view whole, std::string_view part) {
  return {static_cast<std::uint32_t>(part.data() - whole.data()), static_cast<std::uint32_t>(part.size())};
}

// Whether the comma-separated list `value` names `option` (without case).
bool ListHas(std::string_view value, std::string_view option) {
  while (!value.empty()) {
    std::size_t comma = value.find(',');
    if (rtl::SameText(TrimBlanks(value.substr(0, comma)), option)) return true;
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  return false;
}

// Where the head in `bytes` ends (just past its empty line), searching from head.ScanFrom;
// npos when it is not complete yet.
std::size_t FindHeadEnd(std::string_view bytes, RequestHead& head) {
  std::size_t from = head.ScanFrom;
  while (true) {
    std::size_t lf = bytes.find('\n', from);
    if (lf == std::string_view::npos) break;
    if (lf + 1 < bytes.size() && bytes[lf + 1] == '\n') return lf + 2;
    if (lf + 2 < bytes.size() && bytes[lf + 1] == '\r' && bytes[lf + 2] == '\n') return lf + 3;
    if (lf + 2 >= bytes.size()) {
      head.ScanFrom = lf;  // not enough bytes yet to tell
      return std::string_view::npos;
    }
    from = lf + 1;
  }
  head.ScanFrom = bytes.size();
  return std::string_view::npos;
}

}  // namespace

namespace {

// tchar of the HTTP grammar: visible ASCII but the separators.
struct TokenTable {
  bool Is[256] = {};
  constexpr TokenTable() {
    for (int c = 0x21; c < 0x7f; ++c) Is[c] = true;
    for (const char* s = "\"(),/:;<=>?@[\\]{}"; *s; ++s) Is[static_cast<unsigned char>(*s)] = false;
  }
};
constexpr TokenTable kToken;

}  // namespace

bool IsHttpToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!kToken.Is[c]) return false;
  return true;
}

std::size_t SkipEmptyLines(std::string_view bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && (bytes[n] == '\r' || bytes[n] == '\n')) ++n;
  return n;
}

ParseResult ParseRequestHead(std::string_view bytes, const HttpLimits& limits, RequestHead& head) {
  const std::size_t resumed = head.ScanFrom;
  std::size_t end = FindHeadEnd(bytes, head);
  // A CR belongs only before an LF; a bare one is refused at once, before the head is complete.
  std::size_t checkTo = end == std::string_view::npos ? bytes.size() : end;
  for (std::size_t i = resumed > 0 ? resumed - 1 : 0; i + 1 < checkTo; ++i) {
    const void* cr = std::memchr(bytes.data() + i, '\r', checkTo - 1 - i);
    if (!cr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
    if (bytes[i + 1] != '\n') return ParseResult::Fail(400, "Malformed header field.");
  }
  if (end == std::string_view::npos || end > limits.MaxHeaderBytes + 4) {
    if (bytes.size() <= limits.MaxHeaderBytes && end == std::string_view::npos) return {};
    std::size_t firstLf = bytes.find('\n');
    if (firstLf == std::string_view::npos || firstLf >= limits.MaxHeaderBytes)
      return ParseResult::Fail(414, "The request line is too long.");
    return ParseResult::Fail(431, "The request header is too large.");
  }
  // Reset field by field: the connection's head keeps its allocations from one request to
  // the next.
  head.Fields.clear();
  head.Path.clear();
  head.Query = head.Authority = TextSpan();
  head.AsteriskForm = false;
  head.Framing = BodyFraming::None;
  head.ContentLength = 0;
  head.ExpectContinue = false;
  head.Length = end;
  std::string_view text = bytes.substr(0, end);

  // Request line: method, target and version, one blank between them.
  std::size_t lineEnd = text.find('\n');
  std::string_view line = text.substr(0, lineEnd);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return ParseResult::Fail(400, "Malformed request line.");
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (!IsHttpToken(method) || target.empty() || !IsVisibleAscii(target))
    return ParseResult::Fail(400, "Malformed request line.");
  head.Http11 = version == "HTTP/1.1";
  if (!head.Http11 && version != "HTTP/1.0") {
    bool looksLikeHttp = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                         std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
                         std::isdigit(static_cast<unsigned char>(version[7]));
    if (looksLikeHttp) return ParseResult::Fail(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
    return ParseResult::Fail(400, "Malformed request line.");
  }
  head.Method = SpanOf(bytes, method);
  head.Target = SpanOf(bytes, target);
  head.Version = SpanOf(bytes, version);

  // Header fields. A folded line (leading blank) is obsolete and refused, as is a name with
  // blanks before its colon or a control byte (a bare CR included) in a value.
  std::string_view rest = text.substr(lineEnd + 1);
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    std::string_view field = rest.substr(0, lf);
    rest = rest.substr(lf + 1);
    if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
    if (field.empty()) break;
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos || !IsHttpToken(field.substr(0, colon)))
      return ParseResult::Fail(400, "Malformed header field.");
    std::string_view value = TrimBlanks(field.substr(colon + 1));
    if (!IsFieldValue(value)) return ParseResult::Fail(400, "Malformed header field.");
    head.Fields.push_back({SpanOf(bytes, field.substr(0, colon)), SpanOf(bytes, value)});
  }

  const HeadField* contentLength = nullptr;
  const HeadField* transferEncoding = nullptr;
  const HeadField* host = nullptr;
  const HeadField* expect = nullptr;
  bool close = false, keepAlive = false;
  for (const HeadField& f : head.Fields) {
    std::string_view name = f.Name.In(bytes);
    auto once = [&](const HeadField*& seen) {
      if (seen) return false;
      seen = &f;
      return true;
    };
    if (rtl::SameText(name, "Content-Length")) {
      if (!once(contentLength)) return ParseResult::Fail(400, "Repeated Content-Length header.");
    } else if (rtl::SameText(name, "Transfer-Encoding")) {
      if (!once(transferEncoding)) return ParseResult::Fail(400, "Repeated Transfer-Encoding header.");
    } else if (rtl::SameText(name, "Host")) {
      if (!once(host)) return ParseResult::Fail(400, "Repeated Host header.");
    } else if (rtl::SameText(name, "Connection")) {
      // Every Connection field counts: a "close" anywhere closes.
      std::string_view value = f.Value.In(bytes);
      close = close || ListHas(value, "close");
      keepAlive = keepAlive || ListHas(value, "keep-alive");
    } else if (rtl::SameText(name, "Expect")) {
      expect = &f;
    }
  }
  if (head.Http11 && !host) return ParseResult::Fail(400, "An HTTP/1.1 request must name its Host.");
  // An empty Host is the form for a target without an authority.
  if (host && !host->Value.Empty() && !IsValidHost(host->Value.In(bytes)))
    return ParseResult::Fail(400, "Malformed Host header.");
  if (contentLength && transferEncoding)
    return ParseResult::Fail(400, "A request may not carry both Content-Length and Transfer-Encoding.");
  if (transferEncoding) {
    if (!rtl::SameText(transferEncoding->Value.In(bytes), "chunked"))
      return ParseResult::Fail(501, "Only the chunked transfer coding is supported.");
    head.Framing = BodyFraming::Chunked;
  }
  if (contentLength) {
    std::string_view v = contentLength->Value.In(bytes);
    // Digits only: no sign, no list, no blanks inside.
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos)
      return ParseResult::Fail(400, "Invalid Content-Length.");
    std::size_t significant = v.find_first_not_of('0');
    if (significant != std::string_view::npos && v.size() - significant > 18)
      return ParseResult::Fail(413, "The request body is too large.");
    std::uint64_t n = 0;
    for (char ch : v) n = n * 10 + static_cast<unsigned>(ch - '0');
    if (n > limits.MaxBodyBytes) return ParseResult::Fail(413, "The request body is too large.");
    head.ContentLength = n;
    head.Framing = BodyFraming::Length;
  }
  if (expect) {
    if (!rtl::SameText(expect->Value.In(bytes), "100-continue"))
      return ParseResult::Fail(417, "Only 100-continue can be expected.");
    head.ExpectContinue = head.Http11;
  }

  // The target: origin-form, absolute-form (whose authority stands in for Host), or "*" for
  // OPTIONS. Authority-form (CONNECT) is not served.
  if (target == "*") {
    if (method != "OPTIONS") return ParseResult::Fail(400, "Malformed request target.");
    head.AsteriskForm = true;
    head.Path = "*";
  } else {
    if (StartsWithCaseless(target, "http://") || StartsWithCaseless(target, "https://")) {
      std::size_t from = target.find("//") + 2;
      std::string_view authority = target.substr(from, target.find_first_of("/?#", from) - from);
      if (!IsValidHost(authority)) return ParseResult::Fail(400, "Malformed request target.");
      head.Authority = SpanOf(bytes, authority);
    }
    std::string_view query;
    if (!ParseRequestTarget(target, head.Path, query)) return ParseResult::Fail(400, "Malformed request target.");
    head.Query = SpanOf(bytes, query.data() ? query : target.substr(target.size()));
  }

  // A Transfer-Encoding on HTTP/1.0 is framing such a client cannot be trusted with: the body
  // is read as chunked and the connection closed after the answer.
  head.KeepAlive = head.Http11 ? !close : keepAlive && !close;
  if (!head.Http11 && transferEncoding) head.KeepAlive = false;
  return {ParseState::Complete, 0, "", end};
}

ParseResult ChunkedDecoder::Feed(std::string_view in, const HttpLimits& limits, std::string& body) {
  auto malformed = [] { return ParseResult::Fail(400, "Malformed chunked body."); };
  std::size_t at = 0;
  while (at < in.size() && step_ != Step::Done) {
    char ch = in[at];
    switch (step_) {
      case Step::Size: {
        int v = HexDigit(ch);
        if (v >= 0) {
          ++sizeDigits_;
          if (v > 0 || significantDigits_ > 0) {
            // Fifteen hex digits are far past any body limit; leading zeros do not count.
            if (++significantDigits_ > 15) return ParseResult::Fail(413, "The request body is too large.");
          }
          remaining_ = remaining_ * 16 + static_cast<unsigned>(v);
          ++at;
        } else if (sizeDigits_ > 0 && ch == ';') {
          step_ = Step::Extension;
          ++at;
        } else if (sizeDigits_ > 0 && ch == '\r') {
          step_ = Step::SizeLf;
          ++at;
        } else {
          return malformed();
        }
        break;
      }
      case Step::Extension:
        // Extensions are read and dropped, up to a CR that must be followed by LF.
        if (ch == '\r')
          step_ = Step::SizeLf;
        else if ((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7f)
          return malformed();
        if (++lineBytes_ > limits.MaxHeaderBytes) return malformed();
        ++at;
        break;
      case Step::SizeLf:
        if (ch != '\n') return malformed();
        ++at;
        if (remaining_ == 0) {
          step_ = Step::Trailer;
          trailerLine_.clear();
        } else {
          if (body.size() + remaining_ > limits.MaxBodyBytes)
            return ParseResult::Fail(413, "The request body is too large.");
          step_ = Step::Data;
        }
        break;
      case Step::Data: {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, in.size() - at));
        body.append(in.data() + at, n);
        at += n;
        remaining_ -= n;
        if (remaining_ == 0) step_ = Step::DataCr;
        break;
      }
      case Step::DataCr:
        if (ch != '\r') return malformed();
        step_ = Step::DataLf;
        ++at;
        break;
      case Step::DataLf:
        if (ch != '\n') return malformed();
        ++at;
        step_ = Step::Size;
        sizeDigits_ = significantDigits_ = 0;
        remaining_ = 0;
        break;
      case Step::Trailer:
        // Trailer fields are checked like header fields and dropped; an empty line ends them.
        ++at;
        if (ch == '\r') {
          step_ = Step::TrailerLf;
        } else {
          if (ch == '\n' || ++lineBytes_ > limits.MaxHeaderBytes) {
            return ch == '\n' ? malformed() : ParseResult::Fail(431, "The request trailer is too large.");
          }
          trailerLine_.push_back(ch);
        }
        break;
      case Step::TrailerLf: {
        if (ch != '\n') return malformed();
        ++at;
        if (trailerLine_.empty()) {
          step_ = Step::Done;
          break;
        }
        std::string_view field = trailerLine_;
        std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || !IsHttpToken(field.substr(0, colon)) ||
            !IsFieldValue(field.substr(colon + 1)))
          return malformed();
        trailerLine_.clear();
        step_ = Step::Trailer;
        break;
      }
      case Step::Done:
        break;
    }
  }
  if (step_ == Step::Done) return {ParseState::Complete, 0, "", at};
  return {ParseState::NeedMore, 0, "", at};
}

WholeRequest ParseWholeRequest(std::string_view bytes, const HttpLimits& limits) {
  WholeRequest w;
  std::size_t skip = SkipEmptyLines(bytes);
  std::string_view rest = bytes.substr(skip);
  if (rest.empty()) return w;
  w.Result = ParseRequestHead(rest, limits, w.Head);
  if (w.Result.State != ParseState::Complete) return w;
  std::string_view after = rest.substr(w.Head.Length);
  if (w.Head.Framing == BodyFraming::Chunked) {
    ChunkedDecoder decoder;
    w.Result = decoder.Feed(after, limits, w.Body);
    if (w.Result.State != ParseState::Complete) return w;
    w.Length = skip + w.Head.Length + w.Result.Consumed;
  } else {
    std::size_t length = static_cast<std::size_t>(w.Head.ContentLength);
    if (after.size() < length) {
      w.Result = ParseResult();
      return w;
    }
    w.Body.assign(after.substr(0, length));
    w.Length = skip + w.Head.Length + length;
  }
  return w;
}

}  // namespace webhost
