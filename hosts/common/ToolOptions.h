// The conventions every command-line program of the project follows: `--help` prints the
// program's help on standard output and exits 0, `--version` prints its name and the project's
// version and exits 0, and a wrong command line prints the usage on standard error and exits 2.
// The help text is also the source of the program's manual page (scripts/help2man.cmake).
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

#ifndef KW_VERSION
#error "KW_VERSION is defined by the build for every program (kw_host)"
#endif

namespace tool {

// Answers `PROGRAM --help` and `PROGRAM --version` given as the only argument: the exit status
// to leave with when it did, nothing when the command line is for the program itself. `help`
// starts with the usage lines ("usage: …") and goes on with what the program does.
inline std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* help) {
  if (argc != 2) return std::nullopt;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (Kestrelworks) %s\n", name, KW_VERSION);
    return 0;
  }
  return std::nullopt;
}

// A wrong command line: the usage (the help's lines up to its first empty line) on standard
// error, after the reason when there is one. Returns 2, the exit status for it.
inline int UsageError(const char* help, const char* name = nullptr, const char* reason = nullptr) {
  if (name && reason) std::fprintf(stderr, "%s: %s\n", name, reason);
  const char* end = std::strstr(help, "\n\n");
  std::fwrite(help, 1, end ? static_cast<std::size_t>(end - help) + 1 : std::strlen(help), stderr);
  return 2;
}

}  // namespace tool
