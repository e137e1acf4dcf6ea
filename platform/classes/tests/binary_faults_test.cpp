// Damaged binary form files: each is refused with EParserError at its offset, and none is read
// past its end or turned into text that the text parser refuses (inputs the fuzz target found).
#include <gtest/gtest.h>

#include <string>

#include "classes/Streaming.h"

using namespace classes;

namespace {

// The length is passed because the images contain zero bytes, at which a string built from the
// pointer alone would end.
std::string Bytes(const char* s, std::size_t n) {
  return std::string(s, n);
}

}  // namespace

TEST(BinaryFormFaults, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The 13 bytes are the signature (4), the class name with its length (6) and the component name
  // F1 with its length (3), so a property appended to the header starts at offset 13. The literal
  // is split because F would otherwise be taken as part of the \x02 escape.
  const std::string header = Bytes(
      "TPF0\x05TForm\x02"
      "F1",
      13);
  const Case cases[] = {
      {"a resource header cut inside its numeric name", Bytes("\xFF\x0A\x00\xFF\x00", 5),
       "Unexpected end of binary form file (line 0, column 3)"},
      {"a class name holding a NUL",
       Bytes("TPF0\x02\x00"
             "5\x00\x00\x00",
             10),
       "Invalid name (line 0, column 4)"},
      {"a component name starting with a digit",
       Bytes("TPF0\x05TForm\x01"
             "1\x00\x00",
             14),
       "Invalid name (line 0, column 10)"},
      {"a property name holding a blank",
       header + Bytes("\x03"
                      "a b\x02\x01\x00\x00",
                      8),
       "Invalid name (line 0, column 13)"},
      {"an identifier value holding a quote", header + Bytes("\x01X\x07\x02'a\x00\x00", 8),
       "Invalid name (line 0, column 16)"},
      {"a set member holding a comma",
       header + Bytes("\x01X\x0B\x03"
                      "a,b\x00\x00\x00",
                      10),
       "Invalid name (line 0, column 16)"},
      {"an extended float that is NaN", header + Bytes("\x01X\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x7F\x00\x00", 15),
       "Invalid floating point value (line 0, column 15)"},
      {"an extended float beyond a double's range",
       header + Bytes("\x01X\x05\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x7E\x00\x00", 15),
       "Invalid floating point value (line 0, column 15)"},
      {"an extended float that a double holds only as zero",
       header + Bytes("\x01X\x05\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00", 15),
       "Invalid floating point value (line 0, column 15)"},
      {"an infinite single", header + Bytes("\x01X\x0F\x00\x00\x80\x7F\x00\x00", 9),
       "Invalid floating point value (line 0, column 15)"},
  };
  for (const Case& c : cases) {
    // The message is compared as a whole, so a refusal at the wrong offset fails too. A file that
    // is accepted shows its tree in the failure.
    try {
      TDfmObject tree = ParseBinaryDfm(c.bytes);
      ADD_FAILURE() << c.what << " was read as\n" << PrintDfm(tree);
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
  }
}

TEST(BinaryFormFaults, EveryCutOfAFileBehindAResourceHeaderIsRefused) {
  // The resource header gives its name as a number after 0xFF. Its last four bytes, the size, are
  // zero, and the file must still be read.
  std::string file =
      Bytes("\xFF\x0A\x00\xFF\x0A\x00\x30\x10\x00\x00\x00\x00", 12) +
      PrintBinaryDfm(ParseDfm("object F: TForm\n  Caption = 'x'\n  Width = 2.5\n  Style = [a, b]\nend\n"));
  // The whole file has to be readable first, or the refusals below would prove nothing about the
  // cuts.
  EXPECT_NO_THROW(ParseBinaryDfm(file));
  for (std::size_t cut = 0; cut < file.size(); ++cut)
    EXPECT_THROW(ParseBinaryDfm(file.substr(0, cut)), EParserError) << cut;
}

TEST(BinaryFormFaults, AClassNameOf240BytesOrMoreIsWrittenAfterAFlagsByte) {
  // Its length byte alone would read as the flags of an inherited or inline object.
  for (std::size_t length : {239u, 240u, 255u}) {
    // The T and length - 1 letters make a name of exactly the wanted length. 239 is 0xEF, the last
    // length below the 0xF0 range of flags bytes, and 255 is the most a length byte can hold.
    std::string text = "object F: T" + std::string(length - 1, 'x') + "\n  Tag = 1\nend\n";
    std::string binary = PrintBinaryDfm(ParseDfm(text));
    EXPECT_EQ(PrintDfm(ParseBinaryDfm(binary)), text) << length;
  }
}
