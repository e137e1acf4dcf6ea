// Fuzz target of the rich text reader (libFuzzer). Whatever the bytes, RtfToPlainText gives
// what it could read and never fails; and plain lines written as rich text read back as
// themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/Strings.h"
#include "vcl/ComCtrls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)vcl::RtfToPlainText(bytes);
  // The bytes as lines of plain text (no line breaks or NULs inside a line).
  classes::TStringList lines;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') {
      lines.Add(line);
      line.clear();
    } else if (c != '\r' && c != '\0') {
      line += c;
    }
  }
  lines.Add(line);
  std::string rtf;
  for (const std::string& l : vcl::PlainTextToRtf(lines, "Arial", 10)) rtf += l + "\r\n";
  std::string expected;
  for (int i = 0; i < lines.Count(); ++i) expected += lines[i] + "\r\n";
  std::string read = vcl::RtfToPlainText(rtf);
  if (read + "\r\n" != expected && read != expected) {
    std::fprintf(stderr, "plain lines written as rich text read back otherwise\n--- rtf\n%s\n--- read\n%s\n",
                 rtf.c_str(), read.c_str());
    std::abort();
  }
  return 0;
}
