// kwshell end to end: the folder logger registered and listed as a copy hook, then real
// folder operations that call it first; hooks that skip or cancel; what is kept by a copy;
// the message box that the operation waits for; wrong command lines and failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
const std::string kBin = KW_BIN_DIR;
const std::string kWarden = "{2935C520-9DEF-11D2-8289-0000B0DF8189}";
// Must equal kClsid in AnsweringHook.cpp, or the hook cannot be created and kwshell passes it
// over.
const std::string kAnswering = "{6B1F0C2E-4A4D-4E1B-9C6E-2D0A9F3E7A11}";

struct RunResult {
  int exitCode;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, so a missing log and an empty one look the
// same here. Binary mode keeps the bytes as written, including the \r\n that the log checks
// expect.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own tree: `work` is the current folder of the programs, `root` their drive
// root, and registry.reg lies beside both. Nothing registered in one test is seen by another.
class KwshellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwshell_test_" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
    fs::create_directories(dir_ / "work");
    // The cd makes relative arguments resolve in `work`. The string ends in a space after the last
    // assignment, so further assignments or the program can follow directly. The fixed time format
    // is what lets the log be matched as two digits, three times.
    env_ = "cd '" + (dir_ / "work").string() + "' && KW_REGISTRY='" + (dir_ / "registry.reg").string() +
           "' KW_DRIVE_ROOT='" + (dir_ / "root").string() + "' KW_LONG_TIME_FORMAT=HH:mm:ss ";
    // FolderWarden writes its record here, below the drive root.
    log_ = dir_ / "root" / "Datos.roc";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a program of bin/ in the work folder with the test's settings.
  // `tag` names the output files, for runs that overlap.
  RunResult Run(const std::string& args, const std::string& extraEnv = "", const std::string& tag = "") {
    // Each run overwrites the files of the previous one with the same tag, so runs that overlap
    // need different tags.
    fs::path out = dir_ / ("out" + tag + ".txt"), err = dir_ / ("err" + tag + ".txt");
    std::string cmd = env_ + extraEnv + " " + kBin + "/" + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  }
  // Two registrations are needed: kwregsvr records the class so that COM can create it, and hooks
  // add lists it as a copy hook. The second does not check the first; an unknown class only shows
  // up as a warning when a folder operation asks the hooks.
  void RegisterWarden() {
    ASSERT_EQ(Run("kwregsvr " + kBin + "/FolderWarden.so").exitCode, 0);
    ASSERT_EQ(Run("kwshell hooks add FolderWarden " + kWarden).exitCode, 0);
  }
  fs::path Work(const std::string& name) { return dir_ / "work" / name; }

  fs::path dir_, log_;
  std::string env_;
};

TEST_F(KwshellTest, RenameOfAFolderIsLoggedByFolderWardenAndDone) {
  RegisterWarden();
  RunResult list = Run("kwshell hooks list");
  EXPECT_EQ(list.out, "FolderWarden\t" + kWarden + "\n");

  fs::create_directories(Work("a/dentro"));
  RunResult r = Run("kwshell rename a b");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // This line comes from the hook; kwshell itself writes nothing on success.
  EXPECT_EQ(r.err, "Vi a intentalo\n");
  EXPECT_FALSE(fs::exists(Work("a")));
  EXPECT_TRUE(fs::is_directory(Work("b/dentro")));
  // A record is the time, the source, the destination and the operation code, each ended by \r\n;
  // 4 is FO_RENAME. regex_match must cover the whole file, so a second record would fail the test.
  EXPECT_TRUE(std::regex_match(ReadFile(log_), std::regex("\\d\\d:\\d\\d:\\d\\d\r\n" + Work("a").string() + "\r\n" +
                                                          Work("b").string() + "\r\n4\r\n")))
      << ReadFile(log_);

  // A plain file: no hook is asked.
  std::ofstream(Work("nota.txt")) << "x";
  // Kept for comparison, since asking the hook about the plain file would change the log.
  const std::string logBefore = ReadFile(log_);
  r = Run("kwshell rename nota.txt nota2.txt");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(Work("nota2.txt")));
  EXPECT_EQ(ReadFile(log_), logBefore);
}

TEST_F(KwshellTest, EveryOperationPassesItsCodeAndPaths) {
  RegisterWarden();
  struct Case {
    const char* command;
    const char* src;
    const char* dest;        // argument, "" for none
    const char* target;      // where the folder ends up, "" when deleted
    const char* loggedDest;  // the destination line, nullptr for none
    // The FO_ value that the hook receives: 1 move, 2 copy, 3 delete.
    int code;
  } cases[] = {
      {"copy", "c1", "c1-copia", "c1-copia", "c1-copia", 2},
      {"move", "m1", "m1-movida", "m1-movida", "m1-movida", 1},
      {"copy", "c2", "destino", "destino/c2", "destino/c2", 2},  // into an existing folder
      {"delete", "d1", "", "", nullptr, 3},
  };
  // Exists before the loop so that the c2 case lands inside it; the other destinations must not
  // exist, so they become the new names themselves.
  fs::create_directories(Work("destino"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.src);
    // Leaves the log with this case's record alone, as the match below covers the whole file.
    fs::remove(log_);
    fs::create_directories(Work(c.src) / "sub");
    std::ofstream(Work(c.src) / "sub" / "f.txt") << c.src;
    // An empty dest is left out altogether, because kwshell delete takes exactly one argument.
    RunResult r = Run(std::string("kwshell ") + c.command + " " + c.src + (*c.dest ? std::string(" ") + c.dest : ""));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // For delete there is no destination line at all: the record for d1 is the time, the source
    // and 3.
    std::string expected = "\\d\\d:\\d\\d:\\d\\d\r\n" + Work(c.src).string() + "\r\n" +
                           (c.loggedDest ? Work(c.loggedDest).string() + "\r\n" : "") + std::to_string(c.code) + "\r\n";
    EXPECT_TRUE(std::regex_match(ReadFile(log_), std::regex(expected))) << ReadFile(log_);
    bool kept = std::string(c.command) == "copy";
    EXPECT_EQ(fs::exists(Work(c.src)), kept);
    if (*c.target) {
      EXPECT_EQ(ReadFile(Work(c.target) / "sub" / "f.txt"), c.src);
    }
  }
}

// All cases share one folder, so their order counts: 7 and 2 must leave it in place for the next
// case, and the reply that proceeds comes last because it deletes the folder.
TEST_F(KwshellTest, HooksThatSkipOrCancelStopTheOperation) {
  ASSERT_EQ(Run("kwregsvr " + kBin + "/AnsweringHook.so").exitCode, 0);
  ASSERT_EQ(Run("kwshell hooks add Contestador " + kAnswering).exitCode, 0);
  fs::create_directories(Work("a"));
  struct Case {
    const char* reply;
    int exitCode;
    bool done;
    const char* message;
  } cases[] = {
      {"7", 0, false, "kwshell: copy hook Contestador skipped '"},
      {"2", 1, false, "kwshell: the delete of '"},
      {"1", 0, true, ""},  // anything else proceeds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    RunResult r = Run("kwshell delete a", std::string("KWSHELL_TEST_REPLY=") + c.reply);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // 3 is FO_DELETE, and the destination arrives as a null pointer because delete has no target.
    EXPECT_NE(r.err.find("AnsweringHook 3 " + Work("a").string() + " (null)\n"), std::string::npos) << r.err;
    // The empty message of the last case is found in any output, so that case checks only the exit
    // code and the deletion.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(!fs::exists(Work("a")), c.done);
  }
}

// A copy keeps modes and times of every entry, links as links; nothing existing is overwritten.
TEST_F(KwshellTest, CopyKeepsModesTimesAndLinksAndNeverOverwrites) {
  fs::create_directories(Work("src/sub"));
  // The length is given because the data starts with a zero byte, which would otherwise end the
  // string at once.
  std::ofstream(Work("src/sub/datos.bin"), std::ios::binary) << std::string("\0\1\2", 3);
  fs::create_symlink("sub/datos.bin", Work("src/enlace"));
  ::chmod(Work("src/sub/datos.bin").c_str(), 0640);
  ::chmod(Work("src/sub").c_str(), 0750);
  // Access time first, then modification time. The nanoseconds show whether a copy keeps more than
  // whole seconds.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
  // Runs after everything has been created, since adding an entry changes its folder's
  // modification time.
  for (const char* p : {"src/sub/datos.bin", "src/sub", "src"}) ::utimensat(AT_FDCWD, Work(p).c_str(), old, 0);

  RunResult r = Run("kwshell copy src copia");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The empty string stands for the top folder itself. Access times are not compared, because
  // copying reads the source and may change them.
  for (const char* p : {"", "/sub", "/sub/datos.bin"}) {
    SCOPED_TRACE(p);
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat((Work("src").string() + p).c_str(), &a), 0);
    ASSERT_EQ(::stat((Work("copia").string() + p).c_str(), &b), 0);
    EXPECT_EQ(a.st_mode, b.st_mode);
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
  }
  EXPECT_EQ(ReadFile(Work("copia/sub/datos.bin")), std::string("\0\1\2", 3));
  // The link text is compared, not what it leads to: the copy must hold the same relative target.
  EXPECT_EQ(fs::read_symlink(Work("copia/enlace")), "sub/datos.bin");

  // A plain file at the destination, since an existing folder would receive src under its own name
  // instead of refusing it.
  std::ofstream(Work("ocupado")) << "mio";
  r = Run("kwshell copy src ocupado");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("File exists"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Work("ocupado")), "mio");
  // src/sub is an existing folder, so the target becomes src/sub/src, which lies below the source.
  // kwshell must refuse before creating anything, or the copy would walk into its own output.
  r = Run("kwshell copy src src/sub");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("into itself"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Work("src/sub/src")));
}

// Across filesystems a move copies, then deletes the original.
TEST_F(KwshellTest, MoveAcrossFilesystemsCopiesThenDeletes) {
  fs::path other = "/dev/shm";
  struct stat a {
  }, b{};
  // Only a rename between different devices fails with EXDEV and leads to the copy, so the test
  // needs the two folders on separate filesystems.
  if (::stat(other.c_str(), &a) != 0 || ::stat(dir_.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second filesystem";
  // Not created here: the moved folder takes this name itself, so its file is found at sub/f and
  // not at viaje/sub/f.
  fs::path there = other / ("kwshell_test_" + std::to_string(::getpid()));
  fs::create_directories(Work("viaje/sub"));
  std::ofstream(Work("viaje/sub/f")) << "contenido";
  RunResult r = Run("kwshell move viaje " + there.string());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(Work("viaje")));
  EXPECT_EQ(ReadFile(there / "sub" / "f"), "contenido");
  fs::remove_all(there);
}

// A move across filesystems that a hook holds while another move takes its destination: the
// held move gives up, and neither folder loses anything.
TEST_F(KwshellTest, AMoveHeldByAHookNeverRemovesADestinationTakenMeanwhile) {
  fs::path other = "/dev/shm";
  struct stat a {
  }, b{};
  if (::stat(other.c_str(), &a) != 0 || ::stat(dir_.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second filesystem";
  ASSERT_EQ(Run("kwregsvr " + kBin + "/AnsweringHook.so").exitCode, 0);
  ASSERT_EQ(Run("kwshell hooks add Contestador " + kAnswering).exitCode, 0);
  const fs::path there = other / ("kwshell_race_" + std::to_string(::getpid()));
  const fs::path hold = dir_ / "hold";
  fs::create_directories(Work("mio"));
  fs::create_directories(Work("suyo"));
  std::ofstream(Work("mio/f")) << "mio";
  std::ofstream(Work("suyo/f")) << "suyo";

  // Runs on its own thread because the move blocks in the hook until the hold file exists. The tag
  // keeps its output files apart from those of the second move.
  auto held = std::async(std::launch::async, [&] {
    return Run("kwshell move mio " + there.string(), "KWSHELL_TEST_HOLD='" + hold.string() + "'", "-held");
  });
  // The .asked file shows that the held kwshell is inside the hook, past its first check that the
  // destination is free. Waits at most 3000 × 10 ms, or 30 seconds, which is less than the minute
  // the hook holds on.
  for (int i = 0; i < 3000 && !fs::exists(hold.string() + ".asked"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(hold.string() + ".asked"));
  // Has no hold setting, so its hook answers 6 at once and this move takes the destination.
  RunResult other_move = Run("kwshell move suyo " + there.string());
  EXPECT_EQ(other_move.exitCode, 0) << other_move.err;
  // Creating the file releases the hook. The held kwshell then checks the destination again, finds
  // it taken and stops before copying.
  std::ofstream(hold).close();
  RunResult r = held.get();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("File exists"), std::string::npos) << r.err;
  // Both contents matter: the winner's folder must not be cleaned up as if the failed move had
  // made it, and the loser's source must still be there.
  EXPECT_EQ(ReadFile(there / "f"), "suyo");
  EXPECT_EQ(ReadFile(Work("mio/f")), "mio");
  fs::remove_all(there);
}

// With KW_MSGBOX=tty the box waits for Enter, and so does the operation.
TEST_F(KwshellTest, TheOperationWaitsForTheMessageBox) {
  RegisterWarden();
  fs::create_directories(Work("a"));
  // setsid starts kwshell in a session without a controlling terminal, and -w makes it wait and
  // hand back kwshell's exit status. Standard input is the pipe from popen, through which the test
  // presses Enter.
  std::string cmd =
      env_ + "KW_MSGBOX=tty setsid -w " + kBin + "/kwshell rename a b 2>'" + (dir_ / "err.txt").string() + "'";
  FILE* child = ::popen(cmd.c_str(), "w");
  ASSERT_NE(child, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(fs::exists(Work("a"))) << "renamed before the box was closed";
  // An existing but empty log shows that the hook has been called and has got as far as the box.
  EXPECT_TRUE(fs::exists(log_) && fs::file_size(log_) == 0) << "the log is open, the record not yet written";
  // May stay in the stream's buffer until pclose flushes it, closes the pipe and waits for the
  // program.
  std::fputs("\n", child);
  int status = ::pclose(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(Work("b")));
  EXPECT_EQ(ReadFile(dir_ / "err.txt"), "Vi a intentalo\n");
}

// Status 2 is for command lines refused before anything is tried, 1 for operations that were tried
// and failed. Each message is searched for as a part of standard error.
TEST_F(KwshellTest, WrongCommandLinesAndFailures) {
  struct Case {
    const char* args;
    int exitCode;
    const char* message;
  } cases[] = {
      {"", 2, "usage: kwshell"},
      {"copy a", 2, "usage: kwshell"},
      {"delete a b", 2, "usage: kwshell"},
      {"format c:", 2, "usage: kwshell"},
      {"hooks", 2, "usage: kwshell"},
      {"hooks add X not-a-clsid", 2, "is not a class identifier"},
      {"hooks add 'a\\b' "
       "{6B1F0C2E-4A4D-4E1B-9C6E-2D0A9F3E7A11}",
       2, "not a copy hook name"},
      {"hooks remove Nadie", 1, "no copy hook named Nadie"},
      {"delete no-existe", 1, "No such file or directory"},
      {"rename no-existe x", 1, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = Run(std::string("kwshell ") + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  fs::create_directories(Work("a"));
  // The slash makes kwshell resolve the name as a path. Its parent is then the folder above `work`
  // and not that of `a`, so rename refuses and points to move.
  RunResult r = Run("kwshell rename a ../fuera");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("use move"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(Work("a")));

  // A hook that cannot be created is passed over with a warning; the operation goes on.
  ASSERT_EQ(Run("kwshell hooks add Roto {00000000-1111-2222-3333-444444444444}").exitCode, 0);
  // hooks add accepted the identifier because it checks only the form; the class is missing from
  // the registry, so creating it fails here.
  r = Run("kwshell delete a");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("copy hook Roto {00000000-1111-2222-3333-444444444444} cannot be created"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Work("a")));
  EXPECT_EQ(Run("kwshell hooks remove Roto").exitCode, 0);
  // Empty output also shows that the two refused hooks add commands above stored nothing.
  EXPECT_EQ(Run("kwshell hooks list").out, "");
}

}  // namespace
