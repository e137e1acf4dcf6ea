// kwregsvr's exit codes and messages when a module cannot be registered.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
const std::string kBin = KW_BIN_DIR;

struct RunResult {
  int exitCode;
  std::string output;
};

RunResult RegSvr(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " " + kBin + "/kwregsvr " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Kwregsvr, ReportsFailuresWithTheCodeAndANonZeroExit) {
  fs::path dir = fs::temp_directory_path() / ("regsvr_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path registry = dir / "registry.reg";
  std::ofstream(registry) << "not a registry file\n";
  const std::string env = "KW_REGISTRY='" + registry.string() + "'";

  RunResult corrupt = RegSvr(kBin + "/TallyHost.so", env);
  EXPECT_EQ(corrupt.exitCode, 1);
  EXPECT_NE(corrupt.output.find("DllRegisterServer in " + kBin + "/TallyHost.so failed; return code was: 0x80004005"),
            std::string::npos) << corrupt.output;

  RunResult missing = RegSvr((dir / "nothing.so").string(), env);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;

  RunResult notServer = RegSvr("-u " + kBin + "/libkwrtl.so", env);
  EXPECT_EQ(notServer.exitCode, 1);
  EXPECT_NE(notServer.output.find("the DllUnregisterServer entry point was not found"), std::string::npos) << notServer.output;

  EXPECT_EQ(RegSvr("", env).exitCode, 2);
  fs::remove_all(dir);
}

}  // namespace
