// What both form-file fuzz targets check of a tree that parsed: its canonical text parses again
// to the same text, its binary image reads back to the same bytes, and the image converted to
// text and back gives the same bytes (the two formats convert into each other without loss, C1
// control characters aside). A broken promise aborts, and libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/Streaming.h"

namespace formfuzz {

[[noreturn]] inline void Broken(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "%s\n--- first\n%s\n--- then\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// The canonical `text` parsed and printed again.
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

// Whether a string of the tree holds a C1 control character (U+0080 to U+009F). Text spells
// those #128 to #159, which it reads as the code page's characters (older writers' '€' is #128):
// the one thing text cannot carry.
inline bool HoldsC1Controls(const classes::TDfmValue& v);
inline bool HoldsC1Controls(const std::vector<classes::TDfmProperty>& properties) {
  for (const classes::TDfmProperty& p : properties)
    if (HoldsC1Controls(p.Value)) return true;
  return false;
}
inline bool HoldsC1Controls(const classes::TDfmValue& v) {
  for (char16_t c : v.Wide)
    if (c >= 0x80 && c <= 0x9F) return true;
  for (const classes::TDfmValue& item : v.Items)
    if (HoldsC1Controls(item)) return true;
  for (const classes::TDfmItem& item : v.CollectionItems)
    if (HoldsC1Controls(item.Properties)) return true;
  return false;
}
inline bool HoldsC1Controls(const classes::TDfmObject& o) {
  if (HoldsC1Controls(o.Properties)) return true;
  for (const classes::TDfmObject& child : o.Children)
    if (HoldsC1Controls(child)) return true;
  return false;
}

// Text reads back to the same text, binary to the same bytes, and binary → text → binary gives
// back the bytes. (Text → binary → text may change the case of True and False, which the binary
// format holds as kinds of value.) A tree the binary format cannot hold (a name longer than 255
// bytes) is refused with EFilerError.
inline void CheckRoundTrip(const classes::TDfmObject& tree) {
  using namespace classes;
  if (HoldsC1Controls(tree)) return;
  std::string text = PrintDfm(tree);
  if (std::string again = TextAgain(text); again != text)
    Broken("the printed text parses to another tree", text, again);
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
