// The registry file: format, case rules, recursive delete, atomic concurrent updates from two
// processes, and corrupt files reported and left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "com/Registry.h"

namespace {

using namespace com;
namespace fs = std::filesystem;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("com_registry_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = (dir_ / "sub" / "registry.reg").string();
    ::setenv("KW_REGISTRY", file_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Text() {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) {
    fs::create_directories(fs::path(file_).parent_path());
    std::ofstream(file_, std::ios::binary) << text;
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(Registry, WritesRegedit4WithEscapesAndReadsItBack) {
  RegSetValue("CLSID\\{X}", "", "Quote \" and \\ backslash");
  RegSetValue("HKEY_CLASSES_ROOT\\clsid\\{X}\\InprocServer32", "ThreadingModel", "Apartment");
  RegSetValue("CLSID\\{X}\\InprocServer32", "threadingmodel", "Both");  // same value, other case
  RegCreateKey("CLSID\\{X}\\Control");
  EXPECT_EQ(Text(),
            "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{X}]\n@=\"Quote \\\" and \\\\ backslash\"\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\Control]\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{X}\\InprocServer32]\n\"ThreadingModel\"=\"Both\"\n\n");
  EXPECT_EQ(RegGetValue("clsid\\{x}", ""), "Quote \" and \\ backslash");
  EXPECT_EQ(RegEnumKeys("CLSID\\{X}"), (std::vector<rtl::AnsiString>{"Control", "InprocServer32"}));
  EXPECT_EQ(RegEnumValues("CLSID\\{X}\\InprocServer32"), std::vector<rtl::AnsiString>{"ThreadingModel"});
  EXPECT_TRUE(RegDeleteValue("CLSID\\{X}\\InprocServer32", "THREADINGMODEL"));
  EXPECT_FALSE(RegGetValue("CLSID\\{X}\\InprocServer32", "ThreadingModel"));
  EXPECT_TRUE(RegDeleteKey("CLSID\\{X}"));
  EXPECT_FALSE(RegKeyExists("CLSID\\{X}\\Control")) << "deletion is recursive";
  EXPECT_TRUE(RegKeyExists("CLSID"));
  EXPECT_FALSE(RegDeleteKey("CLSID\\{X}"));
}

// The registry is UTF-8 end to end: what another program stored comes back byte for byte after
// a rewrite, whatever its characters, and values on a root key stay.
TEST_F(Registry, KeepsExactlyTheTextItRead) {
  const std::string stored =
      "REGEDIT4\n\n"
      "[HKEY_CLASSES_ROOT]\n@=\"root value\"\n\n"
      "[HKEY_CLASSES_ROOT\\Programa\\Сервер\\日本]\n"
      "@=\"Servidor con funciones estadísticas — ünïcødé 😀\"\n"
      "\"Ключ\"=\"/opt/модули/Сервер.so\"\n\n"
      "[HKEY_CURRENT_USER]\n\"Only\"=\"here\"\n\n";
  Write(stored);
  RegSetValue("HKEY_LOCAL_MACHINE\\Other", "", "x");
  const std::string text = Text();
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT]\n@=\"root value\"\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("[HKEY_CLASSES_ROOT\\Programa\\Сервер\\日本]\n@=\"Servidor con funciones estadísticas — ünïcødé 😀\"\n"
                "\"Ключ\"=\"/opt/модули/Сервер.so\"\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKEY_CURRENT_USER]\n\"Only\"=\"here\"\n"), std::string::npos) << text;
  EXPECT_EQ(RegGetValue("Programa\\Сервер\\日本", "ключ"), std::nullopt) << "case rules are ASCII only";
  EXPECT_EQ(RegGetValue("Programa\\Сервер\\日本", "Ключ"), "/opt/модули/Сервер.so");
  EXPECT_EQ(RegGetValue("HKEY_CLASSES_ROOT", ""), "root value");

  // What the file cannot hold is refused, and nothing is written.
  const std::string before = Text();
  for (const std::string& bad :
       {std::string("\xE9t\xE9"), std::string("line\nbreak"), std::string("nul\0x", 5), std::string("\xED\xA0\x80")}) {
    EXPECT_THROW(RegSetValue("A", "", bad), ERegistryException);
    EXPECT_THROW(RegSetValue("A", bad, "v"), ERegistryException);
    EXPECT_THROW(RegCreateKey("A\\" + bad), ERegistryException);
  }
  EXPECT_EQ(Text(), before);
}

TEST_F(Registry, CorruptFilesAreReportedWithTheLineAndLeftUntouched) {
  std::string deep = "REGEDIT4\n\n[HKEY_CLASSES_ROOT";
  for (int i = 0; i < 50000; ++i) deep += "\\k";
  deep += "]\n";
  struct Case {
    std::string text;
    int line, column;
  } cases[] = {
      {"REGEDIT5\n", 1, 1},
      {"REGEDIT4\n\n@=\"value before any key\"\n", 3, 1},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"unterminated\n", 4, 16},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"N\"=dword:00000001\n", 4, 5},
      {"REGEDIT4\n\n[HKEY_NOWHERE\\A]\n", 3, 2},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A\n", 3, 21},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"bad \\q escape\"\n", 4, 8},
      // Not UTF-8: Windows-1252 bytes, a surrogate, beyond U+10FFFF, overlong forms.
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xE9t\xE9\"\n", 4, 4},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xED\xA0\x80\"\n", 4, 4},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xF4\x90\x80\x80\"\n", 4, 4},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xC0\xAF\"\n", 4, 4},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xE0\x80\xAF\"\n", 4, 4},
      // Keys nested deeper than the platform allows.
      {deep, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    Write(c.text);
    try {
      RegSetValue("B", "", "x");
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_NE(e.Message().find(rtl::Utf8ToAnsi(file_)), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ":"),
                std::string::npos)
          << e.Message();
    }
    EXPECT_EQ(Text(), c.text) << "a corrupt file is never overwritten";
    EXPECT_THROW(RegGetValue("A", ""), ERegistryException);
  }
}

// 512 levels below the root are allowed, one more is refused, from a program as from a file.
TEST_F(Registry, KeysNestAtMost512Levels) {
  std::string path = "HKEY_CURRENT_USER";
  for (int i = 0; i < kMaxKeyDepth; ++i) path += "\\k";
  RegSetValue(path, "", "deepest");
  EXPECT_EQ(RegGetValue(path, ""), "deepest");
  EXPECT_THROW(RegSetValue(path + "\\k", "", "x"), ERegistryException);
  EXPECT_EQ(RegGetValue(path, ""), "deepest") << "the file still reads";
}

// The file under odd conditions: leftovers of a killed writer, its mode, a link, a FIFO.
TEST_F(Registry, OddFilesAreHandledOrRefusedAtOnce) {
  RegSetValue("A", "", "1");
  // A writer killed between creating and renaming its temporary file.
  std::ofstream(file_ + ".tmp.99999.0") << "half";
  std::ofstream(file_ + ".tmp.1.7") << "";
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  RegSetValue("B", "", "2");
  for (const auto& entry : fs::directory_iterator(fs::path(file_).parent_path()))
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A symbolic link stays one; its target is rewritten.
  const std::string target = (dir_ / "real.reg").string();
  fs::rename(file_, target);
  fs::create_symlink(target, file_);
  RegSetValue("C", "", "3");
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(RegGetValue("C", ""), "3");
  EXPECT_EQ(RegGetValue("A", ""), "1");
  std::ifstream in(target);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_NE(content.str().find("[HKEY_CLASSES_ROOT\\C]"), std::string::npos);

  // A FIFO in the file's place is refused at once, by writers and readers (a writer looks at the
  // file itself; a reader's cached tree goes with the failed look).
  fs::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  EXPECT_THROW(RegSetValue("A", "", "x"), ERegistryException);
  EXPECT_THROW(RegGetValue("A", ""), ERegistryException);
  EXPECT_EQ(fs::status(file_).type(), fs::file_type::fifo) << "the FIFO was not replaced";
  fs::remove(file_);
  // A device too.
  fs::create_symlink("/dev/zero", file_);
  EXPECT_THROW(RegSetValue("A", "", "x"), ERegistryException);
  EXPECT_THROW(RegGetValue("A", ""), ERegistryException);
  fs::remove(file_);
}

// Readers keep the parsed file while nothing changes; a write through the registry, here or in
// another process, shows at once, and an edit by another program as soon as the watcher of the
// directory has seen it.
TEST_F(Registry, CachedTreeFollowsEveryChange) {
  RegSetValue("A", "", "1");
  auto first = ReadRegistry();
  EXPECT_EQ(ReadRegistry(), first) << "unchanged: the same tree";
  RegSetValue("A", "", "2");
  EXPECT_EQ(RegGetValue("A", ""), "2");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RegSetValue("A", "", "3");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(RegGetValue("A", ""), "3") << "another process's write";
  Write("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"by hand\"\n");
  std::optional<rtl::AnsiString> seen;
  for (int i = 0; i < 2000 && (seen = RegGetValue("A", "")) != "by hand"; ++i) ::usleep(500);
  EXPECT_EQ(seen, "by hand");
}

// Two processes register 100 keys each at the same time: every key survives.
TEST_F(Registry, ConcurrentWritersInTwoProcessesLoseNothing) {
  constexpr int kPerProcess = 100;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        try {
          UpdateRegistry([&](RegistryTree& t) {
            t.SetValue("CLSID\\P" + std::to_string(c) + "_" + std::to_string(i) + "\\InprocServer32", "", "lib.so");
          });
        } catch (...) {
          ++failures;
        }
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(RegEnumKeys("CLSID").size(), 2u * kPerProcess);
  for (const auto& entry : fs::directory_iterator(fs::path(file_).parent_path()))
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << "no temporary file is left";
}

TEST_F(Registry, AFailedChangeWritesNothing) {
  RegSetValue("A", "", "1");
  std::string before = Text();
  EXPECT_THROW(UpdateRegistry([](RegistryTree& t) {
                 t.SetValue("B", "", "2");
                 throw ERegistryException("stop");
               }),
               ERegistryException);
  EXPECT_EQ(Text(), before);
}

}  // namespace
