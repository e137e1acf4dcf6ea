// The folder operation logger as the shell sees it: the order of its steps (log opened, box
// shown, time taken when the box is closed), logs that cannot be written, the end-of-file mark
// an old log may carry, records of threads that call at once, and the registry entries its
// registration writes and removes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "com/ShlObj.h"
#include "rtl/DateUtils.h"
#include "rtl/Resources.h"
#include "win/MessageBox.h"

namespace {

using namespace com;
namespace fs = std::filesystem;

const std::string kBin = KW_BIN_DIR;
const std::string kModule = kBin + "/FolderWarden.so";
constexpr GUID kClsid = ParseGUID("{2935C520-9DEF-11D2-8289-0000B0DF8189}");
using GetClassObjectProc = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowProc = HRESULT (*)();

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FolderWardenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("folderwarden_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
    ::setenv("KW_DRIVE_ROOT", (dir_ / "root").c_str(), 1);
    ::setenv("KW_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    ::setenv("KW_LONG_TIME_FORMAT", "HH:mm:ss", 1);
    rtl::ReloadFormatSettings();
    log_ = dir_ / "root" / "Datos.roc";
    module_ = rtl::LoadLibrary(kModule);
    ASSERT_NE(module_, nullptr) << rtl::LastLoadError();
    getClassObject_ = reinterpret_cast<GetClassObjectProc>(rtl::GetProcAddress(module_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowProc>(rtl::GetProcAddress(module_, "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject_ && canUnloadNow_);
    // Boxes answer at once and are counted.
    win::SetMessageBoxPresenter([this](const win::MessageBoxRequest& r) {
      ++boxes_;
      lastBox_ = r.Text;
      return win::IDOK;
    });
  }
  void TearDown() override {
    win::SetMessageBoxPresenter(nullptr);
    if (module_) rtl::FreeLibrary(module_);
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  ComPtr<ICopyHookA> NewHook() {
    ComPtr<IClassFactory> f;
    EXPECT_EQ(getClassObject_(kClsid, IClassFactory::Iid, f.PutVoid()), S_OK);
    ComPtr<ICopyHookA> hook;
    EXPECT_EQ(f->CreateInstance(nullptr, ICopyHookA::Iid, hook.PutVoid()), S_OK);
    return hook;
  }
  int RegSvr(const std::string& args) {
    int status = std::system((kBin + "/kwregsvr " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_, log_;
  rtl::HMODULE module_ = nullptr;
  GetClassObjectProc getClassObject_ = nullptr;
  CanUnloadNowProc canUnloadNow_ = nullptr;
  std::atomic<int> boxes_{0};
  std::string lastBox_;
};

// The log exists before the box shows, the record is written after it closes, and the time
// in the record is the time it was closed.
TEST_F(FolderWardenTest, OpensTheLogThenShowsTheBoxThenWritesTheTimeOfClosing) {
  bool logExistedEmpty = false;
  std::string closedAt;
  win::SetMessageBoxPresenter([&](const win::MessageBoxRequest& r) {
    logExistedEmpty = fs::exists(log_) && fs::file_size(log_) == 0;
    lastBox_ = r.Text;
    EXPECT_EQ(r.Flags & win::MB_TYPEMASK, win::MB_OK);
    std::string shownAt = rtl::TimeToStr(rtl::Time());
    while ((closedAt = rtl::TimeToStr(rtl::Time())) == shownAt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return win::IDOK;
  });
  ComPtr<ICopyHookA> hook = NewHook();
  EXPECT_EQ(hook->CopyCallback(nullptr, FO_RENAME, 0, "/srv/a", FILE_ATTRIBUTE_DIRECTORY, "/srv/b", 0), 6u);
  EXPECT_TRUE(logExistedEmpty);
  EXPECT_EQ(lastBox_, "Vi a intentalo");
  std::string text = ReadFile(log_);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex("(\\d\\d:\\d\\d:\\d\\d)\r\n/srv/a\r\n/srv/b\r\n4\r\n"))) << text;
  EXPECT_GE(m[1].str(), closedAt) << "time taken after the box closed (same day)";
}

// Whatever stands in the log's way, the call answers 6, the box still shows, nothing that was
// there changes, and one line on standard error names the log and the reason.
TEST_F(FolderWardenTest, UnwritableLogsAreLeftAsTheyWereAndReported) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root, const fs::path& log)> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"read-only log",
       [](const fs::path&, const fs::path& log) {
         std::ofstream(log, std::ios::binary) << "uno\r\n\x1a"
                                              << "basura";
         fs::permissions(log, fs::perms::owner_read);
       },
       "el archivo es de solo lectura"},
      {"read-only folder, no log yet",
       [](const fs::path& root, const fs::path&) {
         fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
       },
       "la carpeta es de solo lectura"},
      {"a folder in the log's place", [](const fs::path&, const fs::path& log) { fs::create_directory(log); },
       "en su lugar hay una carpeta"},
      {"a pipe in the log's place", [](const fs::path&, const fs::path& log) { ::mkfifo(log.c_str(), 0644); },
       "no es un archivo normal"},
      {"drive root missing", [](const fs::path& root, const fs::path&) { fs::remove_all(root); },
       "la carpeta no existe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path root = dir_ / c.name;
    fs::create_directories(root);
    ::setenv("KW_DRIVE_ROOT", root.c_str(), 1);
    fs::path log = root / "Datos.roc";
    c.prepare(root, log);
    auto state = [&] {
      std::error_code ec;
      auto st = fs::symlink_status(log, ec);
      return std::to_string(static_cast<int>(st.type())) + ":" + (fs::is_regular_file(st) ? ReadFile(log) : "");
    };
    std::string before = state();
    int boxesBefore = boxes_;
    testing::internal::CaptureStderr();
    EXPECT_EQ(NewHook()->CopyCallback(nullptr, FO_COPY, 0, "/a", 0, "/b", 0), 6u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes_, boxesBefore + 1);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(err, "FolderWarden: no se pudo anotar la operación en " + log.string() + ": " + c.reason + "\n");
  }
}

// An existing log is cut at the first Ctrl-Z of its last 128 bytes before the record goes on;
// one further back is data and stays.
TEST_F(FolderWardenTest, ACtrlZNearTheEndMarksTheEndOfTheLog) {
  const std::string filler(200, 'x');
  struct Case {
    const char* name;
    std::string before, kept;
  } cases[] = {
      {"no log yet", "", ""},
      {"no Ctrl-Z", "uno\r\n", "uno\r\n"},
      {"Ctrl-Z last", "uno\r\n\x1a", "uno\r\n"},
      {"the first of two",
       "uno\r\n\x1a"
       "dos\x1a"
       "tres",
       "uno\r\n"},
      {"exactly 128 bytes from the end", filler + "\x1a" + std::string(127, 'y'), filler},
      {"129 bytes from the end", filler + "\x1a" + std::string(128, 'y'), filler + "\x1a" + std::string(128, 'y')},
      {"far back, and near the end",
       "a\x1a" + filler +
           "\x1a"
           "b",
       "a\x1a" + filler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_);
    if (!c.before.empty()) std::ofstream(log_, std::ios::binary) << c.before;
    NewHook()->CopyCallback(nullptr, FO_DELETE, 0, "/srv/a", 0, nullptr, 0);
    std::string text = ReadFile(log_);
    ASSERT_GE(text.size(), c.kept.size());
    EXPECT_EQ(text.substr(0, c.kept.size()), c.kept);
    EXPECT_TRUE(std::regex_match(text.substr(c.kept.size()), std::regex("\\d\\d:\\d\\d:\\d\\d\r\n/srv/a\r\n3\r\n")))
        << text.substr(c.kept.size());
  }
}

// A line break inside a path cannot start a line of the log: each CR and LF of a field is
// written as '?', so a name that carries a whole record in it stays inside its own line.
TEST_F(FolderWardenTest, LineBreaksInsideAPathCannotForgeRecords) {
  const std::string forged = "/srv/a\r\n09:00:00\r\n/forged\r\n3\r\n";
  NewHook()->CopyCallback(nullptr, FO_RENAME, 0, forged.c_str(), FILE_ATTRIBUTE_DIRECTORY, "/srv/b\nc\r", 0);
  std::string text = ReadFile(log_);
  EXPECT_TRUE(
      std::regex_match(text, std::regex("\\d\\d:\\d\\d:\\d\\d\r\n/srv/a\\?\\?09:00:00\\?\\?/forged\\?\\?3\\?\\?\r\n"
                                        "/srv/b\\?c\\?\r\n4\r\n")))
      << text;
}

TEST_F(FolderWardenTest, ThreadsCallingAtOnceWriteWholeRecords) {
  constexpr int kThreads = 8, kCalls = 100;
  win::SetMessageBoxPresenter([](const win::MessageBoxRequest&) { return win::IDOK; });
  NewHook();  // the server's first activation, before the threads ask for their own objects
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ComPtr<ICopyHookA> hook = NewHook();
      for (int i = 0; i < kCalls; ++i) {
        std::string src = "/hilo" + std::to_string(t) + "/" + std::to_string(i);
        hook->CopyCallback(nullptr, FO_DELETE, 0, src.c_str(), 0, nullptr, 0);
      }
    });
  for (auto& t : threads) t.join();
  std::string text = ReadFile(log_);
  std::regex one("\\d\\d:\\d\\d:\\d\\d\r\n/hilo\\d/\\d+\r\n3\r\n");
  auto begin = std::sregex_iterator(text.begin(), text.end(), one);
  EXPECT_EQ(std::distance(begin, std::sregex_iterator()), kThreads * kCalls);
  EXPECT_EQ(std::regex_replace(text, one, ""), "");
}

TEST_F(FolderWardenTest, AnswersTheCopyHookAndUnloadsWhenFree) {
  ComPtr<ICopyHookA> hook = NewHook();
  ComPtr<IUnknown> unknown, dispatch;
  EXPECT_EQ(hook->QueryInterface(IUnknown::Iid, unknown.PutVoid()), S_OK);
  EXPECT_EQ(hook->QueryInterface(ParseGUID("{00020400-0000-0000-C000-000000000046}"), dispatch.PutVoid()),
            E_NOINTERFACE);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  hook.Reset();
  unknown.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

// Registration writes the type library and the class, nothing else (no copy-hook handler
// entry, no Version, no TypeLib under the class); unregistration takes exactly that back out.
TEST_F(FolderWardenTest, RegistersExactlyItsEntries) {
  const std::string path = kModule, folder = kBin;
  ASSERT_EQ(RegSvr(kModule), 0);
  const std::string clsid = "{2935C520-9DEF-11D2-8289-0000B0DF8189}", libid = "{2935C521-9DEF-11D2-8289-0000B0DF8189}";
  EXPECT_EQ(ReadFile(dir_ / "registry.reg"),
            "REGEDIT4\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID]\n\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\" +
                clsid +
                "]\n@=\"Registro de operaciones con carpetas\"\n\n"
                "[HKEY_CLASSES_ROOT\\CLSID\\" +
                clsid + "\\InprocServer32]\n@=\"" + path +
                "\"\n\"ThreadingModel\"=\"Apartment\"\n\n"
                "[HKEY_CLASSES_ROOT\\CLSID\\" +
                clsid +
                "\\ProgID]\n@=\"FolderWarden.RegistroCarpetas\"\n\n"
                "[HKEY_CLASSES_ROOT\\FolderWarden.RegistroCarpetas]\n@=\"Registro de operaciones con carpetas\"\n\n"
                "[HKEY_CLASSES_ROOT\\FolderWarden.RegistroCarpetas\\Clsid]\n@=\"" +
                clsid +
                "\"\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib]\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib\\" +
                libid +
                "]\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib\\" +
                libid +
                "\\1.0]\n@=\"FolderWarden Library\"\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib\\" +
                libid +
                "\\1.0\\0]\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib\\" +
                libid + "\\1.0\\0\\win32]\n@=\"" + path +
                "\"\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib\\" +
                libid +
                "\\1.0\\FLAGS]\n@=\"0\"\n\n"
                "[HKEY_CLASSES_ROOT\\TypeLib\\" +
                libid + "\\1.0\\HELPDIR]\n@=\"" + folder + "\"\n\n");
  ASSERT_EQ(RegSvr("-u " + kModule), 0);
  EXPECT_EQ(ReadFile(dir_ / "registry.reg"),
            "REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID]\n\n[HKEY_CLASSES_ROOT\\TypeLib]\n\n");
}

}  // namespace
