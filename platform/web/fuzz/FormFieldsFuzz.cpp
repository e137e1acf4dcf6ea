// Fuzz target of the decoding of query strings and form bodies (libFuzzer). Whatever the text,
// HTTPDecode and ExtractHTTPFields either raise EHTTPDecodeError or decode it, and encoding any
// text and decoding it again gives it back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "classes/Strings.h"
#include "web/HTTPApp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)web::HTTPDecode(text);
  } catch (const web::EHTTPDecodeError&) {
  }
  try {
    classes::TStringList fields;
    web::ExtractHTTPFields(text, fields);
  } catch (const web::EHTTPDecodeError&) {
  }
  if (web::HTTPDecode(web::HTTPEncode(text)) != text) {
    std::fprintf(stderr, "encoding and decoding changed the text\n");
    std::abort();
  }
  return 0;
}
