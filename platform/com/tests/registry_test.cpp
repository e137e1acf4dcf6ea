// The registry file: format, case rules, recursive delete, atomic concurrent updates from two
// processes, and corrupt files reported and left alone.
#include <gtest/gtest.h>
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

TEST_F(Registry, SystemTextIsUtf8OnDisk) {
  using namespace rtl::literals;
  RegSetValue("TypeLib\\{L}\\1.0", "", "Servidor con funciones estadísticas 5.0"_ansi);
  EXPECT_NE(Text().find("@=\"Servidor con funciones estadísticas 5.0\""), std::string::npos);
  EXPECT_EQ(RegGetValue("TypeLib\\{L}\\1.0", ""), "Servidor con funciones estadísticas 5.0"_ansi);
}

TEST_F(Registry, CorruptFilesAreReportedWithTheLineAndLeftUntouched) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"REGEDIT5\n", 1},
      {"REGEDIT4\n\n@=\"value before any key\"\n", 3},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"unterminated\n", 4},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n\"N\"=dword:00000001\n", 4},
      {"REGEDIT4\n\n[HKEY_NOWHERE\\A]\n", 3},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A\n", 3},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"bad \\q escape\"\n", 4},
      {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\A]\n@=\"\xE9t\xE9\"\n", 1},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write(c.text);
    try {
      RegSetValue("B", "", "x");
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_NE(e.Message().find(file_), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("line " + std::to_string(c.line) + ":"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Text(), c.text) << "a corrupt file is never overwritten";
    EXPECT_THROW(RegGetValue("A", ""), ERegistryException);
  }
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
