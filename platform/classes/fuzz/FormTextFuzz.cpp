// Fuzz target of the text form-file parser (libFuzzer). Whatever the bytes, ParseDfm either
// raises EParserError or gives a tree whose printed text and binary image read back to it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FormRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (classes::IsBinaryDfm(text)) return 0;  // the binary target's inputs
  classes::TDfmObject tree;
  try {
    tree = classes::ParseDfm(text);
  } catch (const classes::EParserError&) {
    return 0;
  }
  formfuzz::CheckRoundTrip(tree);
  return 0;
}
