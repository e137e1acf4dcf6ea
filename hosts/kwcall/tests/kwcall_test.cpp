// kwcall from the shell against the registered automation statistics server: results printed in
// order, failures reported with the error's source and description, and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
const std::string kBin = KW_BIN_DIR;

struct Output {
  int status;
  std::string out, err;
};

class KwcallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // reuse the path, which works because TearDown removes it after each.
    dir_ = fs::temp_directory_path() / ("kwcall_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // A shell assignment prefix: it must end in a space and reaches just the command it precedes,
    // so the test's own environment stays unchanged. `dir_` and `env_` have to be set before the
    // first Run.
    env_ = "KW_REGISTRY='" + (dir_ / "registry.reg").string() + "' ";
    // Registers the servers in the private registry that the later kwcall runs read. A fatal
    // failure here keeps the test body from running.
    ASSERT_EQ(Run(kBin + "/kwregsvr " + kBin + "/TallyDispatch.so " + KW_BIN_DIR "/../tests/KwcomProbe.so").status, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // popen hands back standard output alone, so the shell sends standard error to a file,
  // overwritten by each run and read once pclose has waited for the command to end.
  Output Run(const std::string& command) {
    std::string errFile = (dir_ / "stderr").string();
    FILE* p = ::popen((env_ + command + " 2>'" + errFile + "'").c_str(), "r");
    Output o{};
    std::array<char, 256> buf;
    while (std::fgets(buf.data(), buf.size(), p)) o.out += buf.data();
    int status = ::pclose(p);
    // pclose returns a wait status, not the exit code; -1 marks a shell that did not exit
    // normally.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* e = std::fopen(errFile.c_str(), "r")) {
      while (std::fgets(buf.data(), buf.size(), e)) o.err += buf.data();
      std::fclose(e);
    }
    return o;
  }
  // The shell parses `args`, so quotes inside it group words and are removed before kwcall sees
  // them.
  Output Kwcall(const std::string& args) { return Run(kBin + "/kwcall " + args); }

  fs::path dir_;
  std::string env_;
};

TEST_F(KwcallTest, CallsMembersInOrderAndPrintsTheirResults) {
  Output o = Kwcall("TallyDispatch.AutoEstadistica Inserta 4 -- Inserta 6 -- Media");
  EXPECT_EQ(o.status, 0) << o.err;
  // (4 + 6) / 2 = 5; the two Inserta calls return empty results and print no line.
  EXPECT_EQ(o.out, "5\n");
  // The quoted blanks stop ' 12 ' from parsing as an integer, so it is sent as text, while -3 goes
  // as VT_I4.
  o = Kwcall("{5E70E828-9D3D-11D3-A0A9-0000B0DF8189} Inserta ' 12 ' -- inserta -3 -- Maximo -- MINIMO");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "12\n-3\n") << "text converts to the parameter's type; names have no case";
}

TEST_F(KwcallTest, WritesAndReadsProperties) {
  Output o = Kwcall(
      "KwcomProbe.Probe Nombre='Hola, señor' -- Cuenta=41 -- Activo=-1 -- Nombre -- Cuenta -- Activo "
      "-- Saluda 'Ana María'");
  EXPECT_EQ(o.status, 0) << o.err;
  // The three writes print nothing. Activo is written as the integer -1 and read back as a
  // boolean, which VARIANT_ALPHABOOL spells True.
  EXPECT_EQ(o.out, "Hola, señor\n41\nTrue\nHola, Ana María\n") << "text crosses as UTF-8 on the terminal";
  o = Kwcall("KwcomProbe.Probe Divide 7 0");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "kwcall: Divide: Invalid number of parameters (0x8002000E)\n") << "an [out] needs a reference";
}

TEST_F(KwcallTest, FailuresStopWithTheErrorAndExitOne) {
  // "seis" is the sole argument, so argErr 0 is reported as 1 - 0 = argument 1. A trailing "--"
  // leaves a step without a member, hence the usage error.
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"TallyDispatch.AutoEstadistica Inserta 1 -- Reinicia -- Media -- Inserta 2", 1, "",
       "TallyDispatch.AutoEstadistica: Division by zero\n"},
      {"TallyDispatch.AutoEstadistica Nada", 1, "", "kwcall: Nada: Unknown name (0x80020006)\n"},
      {"TallyDispatch.AutoEstadistica Inserta seis", 1, "",
       "kwcall: Inserta: Type mismatch (0x80020005)\nkwcall: Inserta: argument 1\n"},
      {"TallyDispatch.AutoEstadistica Inserta", 1, "", "kwcall: Inserta: Invalid number of parameters (0x8002000E)\n"},
      {"Nadie.Nada Media", 1, "", "kwcall: Nadie.Nada: class not registered (0x800401F3)\n"},
      {"TallyDispatch.AutoEstadistica", 2, "",
       "usage: kwcall [--machine HOST] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...\n"},
      {"TallyDispatch.AutoEstadistica Media --", 2, "",
       "usage: kwcall [--machine HOST] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Output o = Kwcall(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

}  // namespace
