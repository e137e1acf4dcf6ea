// Fuzz target of the request parser (libFuzzer). Whatever the bytes, the parser must neither
// crash nor read outside them, and it must reach the same verdict whether the bytes come at once
// or in two pieces split where the first byte says (the way the server meets them as they
// arrive), with a complete request consuming no more bytes than there are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "HttpParser.h"

namespace {

using namespace webhost;

// The verdict on `bytes` fed as `first` bytes, then the rest.
WholeRequest InTwoPieces(std::string_view bytes, std::size_t first, const HttpLimits& limits) {
  WholeRequest w;
  std::size_t skip = SkipEmptyLines(bytes);
  std::string in(bytes.substr(skip, first > skip ? first - skip : 0));
  std::string_view rest = bytes.substr(skip + in.size());
  RequestHead& head = w.Head;
  w.Result = in.empty() ? ParseResult() : ParseRequestHead(in, limits, head);
  if (w.Result.State == ParseState::NeedMore) {
    in += rest;
    rest = {};
    w.Result = in.empty() ? ParseResult() : ParseRequestHead(in, limits, head);
  }
  if (w.Result.State != ParseState::Complete) return w;
  in += rest;
  std::string_view after = std::string_view(in).substr(head.Length);
  if (head.Framing == BodyFraming::Chunked) {
    ChunkedDecoder decoder;
    std::size_t cut = first > skip + head.Length ? std::min(after.size(), first - skip - head.Length) : 0;
    ParseResult r = decoder.Feed(after.substr(0, cut), limits, w.Body);
    std::size_t used = r.Consumed;
    if (r.State == ParseState::NeedMore) {
      r = decoder.Feed(after.substr(cut), limits, w.Body);
      used = cut + r.Consumed;
    }
    w.Result = r;
    w.Length = skip + head.Length + used;
  } else {
    if (after.size() < head.ContentLength) {
      w.Result = ParseResult();
      return w;
    }
    w.Body.assign(after.substr(0, static_cast<std::size_t>(head.ContentLength)));
    w.Length = skip + head.Length + w.Body.size();
  }
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  HttpLimits limits;
  limits.MaxHeaderBytes = 2048;
  limits.MaxBodyBytes = 4096;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WholeRequest whole = ParseWholeRequest(bytes, limits);
  WholeRequest split = InTwoPieces(bytes, data[0] % (bytes.size() + 1), limits);
  if (whole.Result.State != split.Result.State) std::abort();
  if (whole.Result.State == ParseState::Error && whole.Result.Status != split.Result.Status) std::abort();
  if (whole.Result.State == ParseState::Complete) {
    if (whole.Body != split.Body || whole.Length != split.Length || whole.Length > bytes.size()) std::abort();
    if (whole.Head.Path != split.Head.Path || whole.Head.KeepAlive != split.Head.KeepAlive) std::abort();
  }
  return 0;
}
