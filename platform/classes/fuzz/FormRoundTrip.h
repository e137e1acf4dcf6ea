// What both form-file fuzz targets check of a tree that parsed: its canonical text parses again
// to the same text, and so does its binary image, read back (the two formats convert into each
// other without loss). A broken promise aborts, and libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/Streaming.h"

namespace formfuzz {

[[noreturn]] inline void Broken(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- first\n%s\n--- then\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// The canonical text of `tree` parsed and printed again.
inline std::string TextAgain(const std::string& text) {
  try {
    return classes::PrintDfm(classes::ParseDfm(text));
  } catch (const classes::EParserError& e) {
    Broken("the printed text does not parse", text, e.Message());
  }
}
// The binary image `bytes` read and written again.
inline std::string BinaryAgain(const std::string& bytes, const std::string& text) {
  try {
    return classes::PrintBinaryDfm(classes::ParseBinaryDfm(bytes));
  } catch (const classes::EParserError& e) {
    Broken("the binary image does not parse", text, e.Message());
  }
}

// Text reads back to the same text, binary to the same bytes, and binary → text → binary gives
// back the bytes. (Text → binary → text may change the case of True and False, which the binary
// format holds as kinds of value.) A tree the binary format cannot hold (a name longer than 255
// bytes) is refused with EFilerError.
inline void CheckRoundTrip(const classes::TDfmObject& tree) {
  using namespace classes;
  std::string text = PrintDfm(tree);
  if (std::string again = TextAgain(text); again != text) Broken("the printed text parses to another tree", text, again);
  std::string binary;
  try {
    binary = PrintBinaryDfm(tree);
  } catch (const EFilerError&) {
    return;
  }
  if (BinaryAgain(binary, text) != binary) Broken("the binary image reads back as another tree", text, "");
  std::string converted = PrintDfm(ParseBinaryDfm(binary));
  std::string back;
  try {
    back = PrintBinaryDfm(ParseDfm(converted));
  } catch (const EParserError& e) {
    Broken("the binary image's text does not parse", converted, e.Message());
  }
  if (back != binary) Broken("binary to text to binary changed the bytes", text, converted);
}

}  // namespace formfuzz
