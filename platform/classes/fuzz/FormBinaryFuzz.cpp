// Fuzz target of the binary form-file parser and of the conversion to text (libFuzzer).
// Whatever the bytes, ParseBinaryDfm either raises EParserError or gives a tree whose text (the
// conversion) and binary image read back to it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FormRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  classes::TDfmObject tree;
  try {
    tree = classes::ParseBinaryDfm(bytes);
  } catch (const classes::EParserError&) {
    return 0;
  }
  formfuzz::CheckRoundTrip(tree);
  return 0;
}
