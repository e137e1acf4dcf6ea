// Request target parsing and strict path decoding (see HttpTarget.h).
#include "HttpTarget.h"

#include "CaselessText.h"

namespace webhost {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool PercentDecodePath(std::string_view encoded, std::string& out) {
  out.clear();
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 2 >= encoded.size()) return false;
    int hi = HexValue(encoded[i + 1]);
    int lo = HexValue(encoded[i + 2]);
    if (hi < 0 || lo < 0) return false;
    char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '\0') return false;
    out.push_back(decoded);
    i += 2;
  }
  return true;
}

bool ParseRequestTarget(std::string_view target, std::string& path, std::string_view& query) {
  if (StartsWithCaseless(target, "http://") || StartsWithCaseless(target, "https://")) {
    size_t authority = target.find("//") + 2;
    size_t slash = target.find_first_of("/?", authority);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    if (target.front() == '?') {
      // "http://host?x" has an empty path, which means "/".
      query = target.substr(1);
      path = "/";
      return true;
    }
  }
  if (target.empty() || target.front() != '/') return false;
  size_t mark = target.find('?');
  std::string_view rawPath = target.substr(0, mark);
  query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  return PercentDecodePath(rawPath, path);
}

}  // namespace webhost
