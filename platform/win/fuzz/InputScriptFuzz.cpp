// Fuzz target of the input script's parser (libFuzzer). Whatever the text, ParseInputScript
// either gives its commands or fails with a line of the text and a reason, and never raises.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "win/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<win::ScriptCommand> commands;
  win::ScriptError error;
  if (win::ParseInputScript(text, commands, error)) return 0;
  int lines = 1;
  for (char c : text) lines += c == '\n';
  if (error.line < 1 || error.line > lines || error.reason.empty()) {
    std::fprintf(stderr, "a failure at line %d of %d, reason \"%s\"\n", error.line, lines, error.reason.c_str());
    std::abort();
  }
  return 0;
}
