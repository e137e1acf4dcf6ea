// The request target of an HTTP request line, split into what the rest of the host works with:
// the decoded path and the query string exactly as the client sent it.
#pragma once

#include <string>
#include <string_view>

namespace webhost {

// Decodes %XX escapes of a URL path into `out`. Fails (returns false) on a '%' that is not
// followed by two hex digits and on an escape that decodes to NUL, which no C string carries.
// '+' stays a '+': only query strings use it for a blank.
bool PercentDecodePath(std::string_view encoded, std::string& out);

// Splits an origin-form ("/a/b?x=1") or absolute-form ("http://host/a/b?x=1") request target.
// `path` receives the decoded path (never empty: "/" at least), `query` the raw text after the
// first '?' ("" when there is none). Returns false for any other form ("*", "a/b", "") and for a
// path with invalid percent-encoding; the caller answers 400.
bool ParseRequestTarget(std::string_view target, std::string& path, std::string_view& query);

}  // namespace webhost
