// The file-size components: measuring on name change, the limit event, failures as -1, and the
// first bytes of the measured file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "rtl/Files.h"
#include "widgetkit/TamanoArchivo.h"
#include "widgetkit/TamanoArchivo2.h"
#include "widgetkit/TamanoArchivo3.h"

namespace fs = std::filesystem;
using rtl::AnsiString;

namespace {
// Gives each test a scratch directory of its own and restores the global file mode around it.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. A typed test has the same name for every component
    // type, so those runs reuse one path in turn and rely on TearDown to empty it.
    dir_ = fs::temp_directory_path() / ("kw_tamano_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // The mode is global and one test changes it, so it is set both here and in TearDown to keep
    // tests independent of their order.
    rtl::FileMode = rtl::fmOpenReadWrite;
  }
  void TearDown() override {
    rtl::FileMode = rtl::fmOpenReadWrite;
    fs::remove_all(dir_);
  }
  AnsiString Make(const std::string& name, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the name is returned for measuring.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  AnsiString Missing() const { return (dir_ / "missing.txt").string(); }
  fs::path dir_;
};

// The fixture is a template, so typed tests must reach its members through this->.
template <class T>
class AllThree : public Files {};
using Classes =
    ::testing::Types<TamanoArchivo::TTamanoArchivo, TamanoArchivo2::TTamanoArchivo2, TamanoArchivo3::TTamanoArchivo3>;
TYPED_TEST_SUITE(AllThree, Classes);

// Covers only the two classes on which the tests below call SetLimite and SetOnLimite.
template <class T>
class WithLimit : public Files {};
using LimitClasses = ::testing::Types<TamanoArchivo2::TTamanoArchivo2, TamanoArchivo3::TTamanoArchivo3>;
TYPED_TEST_SUITE(WithLimit, LimitClasses);
}  // namespace

TYPED_TEST(AllThree, MeasuresOnNameChangeAndKeepsTheOldNameOnFailure) {
  TypeParam c(nullptr);
  EXPECT_EQ(c.Tamano(), 0);
  EXPECT_EQ(c.NombreArchivo(), "");
  AnsiString file = this->Make("mil.bin", std::string(1000, 'x'));
  c.SetNombreArchivo(file);
  EXPECT_EQ(c.Tamano(), 1000);
  EXPECT_EQ(c.NombreArchivo(), file);
  // A direct call with another name changes the size to -1 but does not replace the stored name.
  c.ObtenerTamano(this->Missing());
  EXPECT_EQ(c.Tamano(), -1);
  EXPECT_EQ(c.NombreArchivo(), file);
  c.SetNombreArchivo(file);  // the same name measures again
  EXPECT_EQ(c.Tamano(), 1000);
}

// Names are handled as at most 255 characters: a longer one is stored cut, but the cut name
// is another file (here an existing one) and is never measured.
TYPED_TEST(AllThree, ANameThatHadToBeCutMeasuresMinusOne) {
  // Appending an empty path leaves a trailing separator, so the prefix can be joined directly to a
  // file name. With a prefix of 60 characters, 195 letters fill the name up to 255.
  std::string prefix = (this->dir_ / "").string();
  std::string base = prefix + std::string(255 - prefix.size(), 'n');  // exactly 255 characters
  AnsiString exact = this->Make(base.substr(prefix.size()), "12345");
  struct Case {
    AnsiString name;
    int32_t size;
    AnsiString stored;
  } cases[] = {
      {exact, 5, exact},
      {exact + "x", -1, exact},  // one over: the cut name exists, but is not the one asked for
      {exact + std::string(300, 'y'), -1, exact},
  };
  for (const Case& k : cases) {
    // A new component for each case keeps the name and size of the previous case from satisfying
    // the checks.
    TypeParam c(nullptr);
    c.SetNombreArchivo(k.name);
    EXPECT_EQ(c.Tamano(), k.size) << k.name.size();
    EXPECT_EQ(c.NombreArchivo(), k.stored) << k.name.size();
  }
}

TYPED_TEST(AllThree, ReadOnlyFileIsUnreadableUnderTheDefaultFileMode) {
  TypeParam c(nullptr);
  AnsiString file = this->Make("ro.txt", "abc");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  c.SetNombreArchivo(file);
  EXPECT_EQ(c.Tamano(), -1);
  // The name is still empty because this component has not yet had a successful measurement whose
  // name it could keep.
  EXPECT_EQ(c.NombreArchivo(), "");
  // The mode is consulted at each measurement, so the same component succeeds once only reading is
  // requested.
  rtl::FileMode = rtl::fmOpenRead;
  c.SetNombreArchivo(file);
  EXPECT_EQ(c.Tamano(), 3);
}

TYPED_TEST(AllThree, SizesBeyondThirtyTwoBitsReportTheLargestValue) {
  TypeParam c(nullptr);
  AnsiString file = this->Make("big.bin", "");
  // 3 << 30 is 3221225472, above the 32-bit signed maximum of 2147483647. The ull suffix keeps the
  // shift itself from overflowing int.
  fs::resize_file(file, 3ull << 30);  // sparse: no disk space used
  c.SetNombreArchivo(file);
  EXPECT_EQ(c.Tamano(), 2147483647);
}

TYPED_TEST(WithLimit, EventFiresOnlyAboveTheLimit) {
  TypeParam c(nullptr);
  int fired = 0;
  classes::TObject* sender = nullptr;
  c.SetOnLimite([&](classes::TObject* s) {
    ++fired;
    sender = s;
  });
  AnsiString mil = this->Make("mil.bin", std::string(1000, 'x'));
  AnsiString empty = this->Make("empty.bin", "");
  // The comparison is strict: 1000 bytes fire at limit 999 but not at 1000. Zero is an ordinary
  // limit, not a way to switch the event off, and an empty file exceeds -1. A missing file does
  // not fire at limit 0.
  struct Case {
    int32_t limite;
    AnsiString file;
    int fires;
  } cases[] = {
      {999, mil, 1}, {1000, mil, 0}, {1001, mil, 0},          {0, mil, 1},
      {0, empty, 0}, {-1, empty, 1}, {0, this->Missing(), 0},
  };
  for (const auto& k : cases) {
    fired = 0;
    // The limit must be set before the name, because the event fires during measuring. Setting it
    // does not fire by itself: in the fourth case the size is still 1000 when the limit drops to
    // 0, yet just one event is counted.
    c.SetLimite(k.limite);
    c.SetNombreArchivo(k.file);
    EXPECT_EQ(fired, k.fires) << k.limite << " " << k.file;
  }
  EXPECT_EQ(sender, &c);
}

TYPED_TEST(WithLimit, ThrowingHandlerLeavesTheNameButNotTheSize) {
  TypeParam c(nullptr);
  // No limit is set, so the test relies on the default being below 1000 for the handler to run at
  // all.
  c.SetOnLimite([](classes::TObject*) { throw rtl::Exception("demasiado grande"); });
  AnsiString file = this->Make("mil.bin", std::string(1000, 'x'));
  c.SetNombreArchivo(file);  // does not throw
  EXPECT_EQ(c.Tamano(), -1);
  EXPECT_EQ(c.NombreArchivo(), file);
}

TEST_F(Files, FirstBytesOfTheMeasuredFile) {
  TamanoArchivo3::TTamanoArchivo3 c(nullptr);
  EXPECT_EQ(c.LeePrimerosBytes(), "Error en lectura");  // nothing measured yet
  c.SetNombreArchivo(Make("diez.txt", "0123456789"));
  EXPECT_EQ(c.LeePrimerosBytes(), "0123456789");
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  AnsiString mil = Make("mil.txt", text);
  c.SetNombreArchivo(mil);
  // At most 255 bytes are returned, however large the file is.
  EXPECT_EQ(c.LeePrimerosBytes(), text.substr(0, 255));
  // The explicit length of 5 keeps the zero byte and what follows it in the file. The text read
  // back ends at that zero byte.
  Make("nul.bin", std::string("ab\0cd", 5));
  c.SetNombreArchivo((dir_ / "nul.bin").string());
  EXPECT_EQ(c.LeePrimerosBytes(), "ab");
}

TEST_F(Files, FirstBytesUseTheStoredSizeAndName) {
  TamanoArchivo3::TTamanoArchivo3 c(nullptr);
  AnsiString file = Make("crece.txt", "abc");
  c.SetNombreArchivo(file);
  // The file now holds 8 bytes but the stored size is still 3, and that size bounds the read.
  std::ofstream(file, std::ios::app) << "defgh";  // grows after measuring
  EXPECT_EQ(c.LeePrimerosBytes(), "abc");
  c.SetNombreArchivo(Missing());        // failed: size -1, the old name stays
  EXPECT_EQ(c.LeePrimerosBytes(), "");  // a failed measurement reads nothing
  c.SetNombreArchivo(file);
  // The size is valid here, but the read opens the file again by its stored name. A file that has
  // since gone gives the error text, unlike the empty result after a failed measurement.
  fs::remove(file);
  EXPECT_EQ(c.LeePrimerosBytes(), "Error en lectura");
}
