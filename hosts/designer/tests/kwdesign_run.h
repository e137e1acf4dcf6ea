// Runs kwdesign as a user does, for the end-to-end tests: a command line through the shell,
// with its exit status, standard output and standard error.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kwdesign_run {

inline const std::string kBin = KW_BIN_DIR;

struct Result {
  int status;
  std::string out, err;
};

// Standard error goes to a file of this process's own, read back once the command is done.
inline Result Kwdesign(const std::string& args, const std::string& environment = "") {
  namespace fs = std::filesystem;
  fs::path errFile = fs::temp_directory_path() / ("kwdesign_err_" + std::to_string(::getpid()));
  std::string cmd = environment + " " + kBin + "/kwdesign " + args + " 2>" + errFile.string();
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(errFile);
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  fs::remove(errFile);
  return r;
}

}  // namespace kwdesign_run
