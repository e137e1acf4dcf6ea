// Request target parsing and strict path decoding (see HttpTarget.h).
#include "HttpTarget.h"

#include "CaselessText.h"
#include "rtl/SysUtils.h"

namespace webhost {

bool PercentDecodePath(std::string_view encoded, std::string& out) {
  // A decoded NUL is refused with the rest: no byte of a request target may be NUL.
  return rtl::PercentDecode(encoded, out, false) == std::string_view::npos && out.find('\0') == std::string::npos;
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
