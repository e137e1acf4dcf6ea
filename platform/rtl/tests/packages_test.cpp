// The package loader: counted unit sections in link order, resources found through the
// module's own handle, and clear errors for libraries that are not packages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "rtl/Packages.h"
#include "rtl/SysUtils.h"

using namespace rtl;

namespace {
const std::string kPackage = std::string(KW_BIN_DIR) + "/RtlTestPackage.so";
std::string LogOf(HMODULE m) {
  auto log = reinterpret_cast<const char* (*)()>(GetProcAddress(m, "TestPackageLog"));
  return log ? log() : "?";
}
}  // namespace

TEST(Packages, UnitsRunOnceInLinkOrderAndFinalizeInReverse) {
  HMODULE m = LoadPackage(kPackage);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LogOf(m), "init First;init Second;init Failing;");
  // A second run of the table only counts.
  auto init = reinterpret_cast<void (*)()>(GetProcAddress(m, "Initialize"));
  auto fini = reinterpret_cast<void (*)()>(GetProcAddress(m, "Finalize"));
  init();
  EXPECT_EQ(LogOf(m), "init First;init Second;init Failing;");
  fini();
  EXPECT_EQ(LogOf(m), "init First;init Second;init Failing;");
  fini();
  EXPECT_EQ(LogOf(m), "init First;init Second;init Failing;fini Failing;fini Second;fini First;");
  init();  // and again from the start after a full finalization
  const KwPackageInfoTable* t = PackageInfoTable(m);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->UnitCount, 4);
  EXPECT_EQ(t->Units[3].Flags & ufMainUnit, ufMainUnit);
  EXPECT_EQ(LoadedPackages().size(), 1u);
  UnloadPackage(m);
  EXPECT_TRUE(LoadedPackages().empty());
}

// A program that exits with packages loaded has them finalized then, last loaded first.
TEST(Packages, PackagesLeftLoadedAreFinalizedAtExitInReverseOrder) {
  const std::string copy = ::testing::TempDir() + "RtlTestPackageCopy.so";
  std::filesystem::copy_file(kPackage, copy, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EXIT(
      {
        setenv("KW_TEST_REPORT_FINI", "1", 1);
        LoadPackage(kPackage);
        LoadPackage(copy);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^fini [^\n]*RtlTestPackageCopy.so\nfini [^\n]*/RtlTestPackage.so\n$");
  std::filesystem::remove(copy);
}

TEST(Packages, FailedInitializationUndoesTheUnitsBeforeIt) {
  setenv("KW_TEST_FAIL_INIT", "1", 1);
  EXPECT_THROW(LoadPackage(kPackage), Exception);
  unsetenv("KW_TEST_FAIL_INIT");
  HMODULE m = LoadPackage(kPackage);  // loads cleanly afterwards
  EXPECT_EQ(LogOf(m), "init First;init Second;init Failing;");
  UnloadPackage(m);
}

// A failure of the package's own class, raised in its initialization or finalization, reaches
// the caller as EPackageError with the same text: the package is gone by then, its class too.
TEST(Packages, APackagesOwnFailureOutlivesThePackage) {
  setenv("KW_TEST_FAIL_INIT", "own", 1);
  try {
    LoadPackage(kPackage);
    ADD_FAILURE() << "initialization did not fail";
  } catch (const EPackageError& e) {
    EXPECT_EQ(e.Message(), "fall\xF3 la unidad");
  }
  unsetenv("KW_TEST_FAIL_INIT");
  HMODULE m = LoadPackage(kPackage);
  setenv("KW_TEST_FAIL_FINI", "1", 1);
  try {
    UnloadPackage(m);
    ADD_FAILURE() << "finalization did not fail";
  } catch (const EPackageError& e) {
    EXPECT_STREQ(e.what(), "falló el final");
  }
  unsetenv("KW_TEST_FAIL_FINI");
}

TEST(Packages, ResourcesOfTheModule) {
  HMODULE m = LoadPackage(kPackage);
  EXPECT_EQ(GetPackageDescription(m), "Paquete de prueba \x97 \xF1");
  ResourceData r = FindResource(m, "text", "greeting");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.View(), "hello resource");
  EXPECT_FALSE(FindResource(m, "TEXT", "NONE"));
  EXPECT_THROW(LoadResource(m, "TEXT", "NONE"), EResNotFound);
  EXPECT_FALSE(FindResource(ThisModule(), "TEXT", "GREETING"));  // not the test program's
  EXPECT_EQ(EnumResources(m).size(), 2u);
  EXPECT_EQ(ModuleFileName(m), kPackage);
  UnloadPackage(m);
}

TEST(Packages, NonPackagesAreRejectedWithTheReason) {
  try {
    LoadPackage("/nonexistent/Nothing.so");
    FAIL();
  } catch (const EPackageError& e) {
    EXPECT_NE(e.Message().find("Can't load package /nonexistent/Nothing.so."), std::string::npos);
  }
  try {
    LoadPackage(std::string(KW_BIN_DIR) + "/libkwrtl.so");
    FAIL();
  } catch (const EPackageError& e) {
    EXPECT_NE(e.Message().find("Invalid package file"), std::string::npos);
  }
}
