// Untyped files: sizes, block reads, FileMode and the I/O-checked failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "rtl/Files.h"
#include "rtl/SysUtils.h"

using namespace rtl;
namespace fs = std::filesystem;

namespace {
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kw_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // FileMode is a global that Reset consults, so it is set before and after each test; a test
    // that changes it can't affect the next.
    FileMode = fmOpenReadWrite;
  }
  void TearDown() override {
    FileMode = fmOpenReadWrite;
    // Entries can be removed only from a folder that is writable and searchable, so its
    // permissions are restored before remove_all.
    fs::permissions(dir_, fs::perms::all);
    fs::remove_all(dir_);
  }
  AnsiString Make(const std::string& name, const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, so the content is written
    // and the file closed before the name is returned.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  // Gives the code of the EInOutError that the step raises, or 0 if it raises nothing. Any other
  // exception passes through and fails the test.
  int ErrorOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const EInOutError& e) {
      return e.ErrorCode();
    }
    return 0;
  }
  fs::path dir_;
};
}  // namespace

TEST_F(Files, SizeAndShortBlockRead) {
  UntypedFile f;
  AssignFile(f, Make("ten.txt", "0123456789"));
  Reset(f, 1);
  EXPECT_EQ(FileSize(f), 10);
  char buf[32] = {};
  int32_t got = -1;
  // With a count argument a short read is no error: 32 bytes are asked for and got becomes 10. The
  // zeroed buffer ends the text for the string comparison.
  BlockRead(f, buf, 32, &got);
  EXPECT_EQ(got, 10);
  EXPECT_STREQ(buf, "0123456789");
  EXPECT_TRUE(Eof(f));
  Seek(f, 2);
  // Without the count argument a short read raises: from offset 2 only 8 bytes remain of the 20
  // wanted.
  EXPECT_EQ(ErrorOf([&] { BlockRead(f, buf, 20); }), ioReadBeyondEnd);
  CloseFile(f);
  EXPECT_EQ(ErrorOf([&] { FileSize(f); }), ioFileNotOpen);
}

TEST_F(Files, FailuresCarryTheRunTimeErrorNumbers) {
  UntypedFile f;
  EXPECT_EQ(ErrorOf([&] { Reset(f, 1); }), ioFileNotAssigned);
  AssignFile(f, (dir_ / "missing").string());
  EXPECT_EQ(ErrorOf([&] { Reset(f, 1); }), ioFileNotFound);
  // A missing folder gives the same code as a missing file.
  AssignFile(f, (dir_ / "nodir" / "x").string());
  EXPECT_EQ(ErrorOf([&] { Reset(f, 1); }), ioFileNotFound);
  AssignFile(f, dir_.string());
  EXPECT_EQ(ErrorOf([&] { Reset(f, 1); }), ioAccessDenied);
  try {
    AssignFile(f, (dir_ / "missing").string());
    Reset(f, 1);
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "File not found");
  }
}

TEST_F(Files, ReadOnlyFileNeedsAReadOnlyFileMode) {
  AnsiString name = Make("ro.txt", "abc");
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  UntypedFile f;
  AssignFile(f, name);
  EXPECT_EQ(ErrorOf([&] { Reset(f, 1); }), ioAccessDenied);  // default mode asks for writing
  FileMode = fmOpenRead;
  // The mode is read at each Reset, so the same variable opens now without a new AssignFile.
  Reset(f, 1);
  EXPECT_EQ(FileSize(f), 3);
  CloseFile(f);
}

TEST_F(Files, WriteThenReadRecords) {
  UntypedFile f;
  AssignFile(f, (dir_ / "rec.bin").string());
  // Sizes and counts are in records of 4 bytes, one int32_t each, so the 12 bytes written make a
  // FileSize of 3.
  Rewrite(f, 4);
  int32_t values[3] = {1, -2, 3};
  BlockWrite(f, values, 3);
  EXPECT_EQ(FileSize(f), 3);
  CloseFile(f);
  // CloseFile keeps the assigned name, so the file can be opened again directly.
  Reset(f, 4);
  int32_t back[3] = {};
  BlockRead(f, back, 3);
  EXPECT_EQ(back[1], -2);
  CloseFile(f);
}

TEST_F(Files, NonAsciiNamesAreUtf8OnDisk) {
  UntypedFile f;
  AssignFile(f, (dir_.string() + "/a\xF1o.txt"));
  Rewrite(f, 1);
  CloseFile(f);
  EXPECT_TRUE(fs::exists(dir_ / "a\xC3\xB1o.txt"));
}
