// kwregsvr's exit codes and messages when a module cannot be registered.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
// The build passes KW_BIN_DIR in as a macro; kwregsvr and the modules it loads are both taken from
// that directory.
const std::string kBin = KW_BIN_DIR;

struct RunResult {
  int exitCode;
  std::string output;
};

// Goes through a shell, so `args` and `env` are pasted in as they stand and callers quote what the
// shell would split or expand. `env` is an assignment prefix that holds for this one command.
// Standard error is merged into `output`, so one search covers results and failures alike; an exit
// code of -1 means the shell did not exit normally.
RunResult RegSvr(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " " + kBin + "/kwregsvr " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  // The loop above has read to end of file, so the child cannot be stuck on a full pipe while this
  // waits for it.
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Kwregsvr, ReportsFailuresWithTheCodeAndANonZeroExit) {
  // The process id in the name keeps test processes that run at the same time apart.
  fs::path dir = fs::temp_directory_path() / ("regsvr_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path registry = dir / "registry.reg";
  std::ofstream(registry) << "not a registry file\n";
  const std::string env = "KW_REGISTRY='" + registry.string() + "'";

  // Every failure says why: the registry file's place, the loader's own message.
  fs::copy_file(kBin + "/TallyHost.so", dir / "TallyHost.so");  // its platform libraries are not beside it
  // One byte is too little for a library header, so this file is found but refused, unlike
  // nothing.so, which does not exist.
  std::ofstream(dir / "short.so") << "x";
  struct Case {
    std::string module, expected;
  } cases[] = {
      {kBin + "/TallyHost.so",
       "DllRegisterServer in " + kBin +
           "/TallyHost.so failed; return code was: 0x80004005 (Unspecified error): Registry file " + registry.string() +
           ", line 1, column 1: expected the header \"REGEDIT4\""},
      {(dir / "nothing.so").string(), "cannot load " + (dir / "nothing.so").string() + ": "},
      {(dir / "TallyHost.so").string(), "libkwactivex.so: cannot open shared object file"},
      {(dir / "short.so").string(), "short.so: file too short"},
  };
  for (const Case& c : cases) {
    // Only the first case gets as far as the broken registry; the other three already fail in the
    // loader.
    RunResult r = RegSvr(c.module, env);
    EXPECT_EQ(r.exitCode, 1) << c.module;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }

  // This library loads but exports no registration functions. With -u the message must name
  // DllUnregisterServer.
  RunResult notServer = RegSvr("-u " + kBin + "/libkwrtl.so", env);
  EXPECT_EQ(notServer.exitCode, 1);
  EXPECT_NE(notServer.output.find("the DllUnregisterServer entry point was not found"), std::string::npos)
      << notServer.output;

  EXPECT_EQ(RegSvr("", env).exitCode, 2);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The order matters: the class is first refused while unregistered, then registered, then allowed.
TEST(Kwregsvr, RemoteAllowWritesTheAppIdOfARegisteredClassOnly) {
  fs::path dir = fs::temp_directory_path() / ("regsvr_remote_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path registry = dir / "registry.reg";
  const std::string env = "KW_REGISTRY='" + registry.string() + "'";
  const std::string clsid = "{04358C48-9CDD-11D3-924B-00C0DF803B5F}";
  RunResult unknown = RegSvr("--remote-allow " + clsid + " alice", env);
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.output.find("is not registered"), std::string::npos) << unknown.output;
  // A malformed CLSID and a missing subject are both command line errors, so they give 2 and not
  // the 1 of a class that is not registered.
  EXPECT_EQ(RegSvr("--remote-allow not-a-clsid alice", env).exitCode, 2);
  EXPECT_EQ(RegSvr("--remote-allow " + clsid, env).exitCode, 2);

  ASSERT_EQ(RegSvr(kBin + "/TallyHost.so", env).exitCode, 0);
  // The star is quoted so that the shell does not replace it with file names.
  ASSERT_EQ(RegSvr("--remote-allow " + clsid + " alice '*'", env).exitCode, 0);
  std::ifstream in(registry);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last fragment is a std::string by name because the elements of a braced list in a
  // range-for must share one type, and the other two already are strings.
  for (const std::string& expected :
       {"\"AppID\"=\"" + clsid + "\"",
        "[HKEY_CLASSES_ROOT\\AppID\\" + clsid + "]\n@=\"Estadistica Object\"\n\"RemoteActivation\"=\"Y\"",
        std::string("\\RemoteLaunch]\n\"alice\"=\"Allow\"\n\"*\"=\"Allow\"")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  fs::remove_all(dir);
}

}  // namespace
