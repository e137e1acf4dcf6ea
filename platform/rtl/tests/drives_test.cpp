// The root of the current drive: the mount that holds a path, from mountinfo text, and names
// "\folder\file" resolved against it or against KW_DRIVE_ROOT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "rtl/Drives.h"
#include "rtl/Files.h"

namespace {

const char kMountInfo[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "30 22 8:2 / /home rw,relatime - ext4 /dev/sda2 rw\n"
    "31 30 8:3 / /home/ana/disco\\040externo rw - vfat /dev/sdb1 rw\n"
    "32 22 0:40 / /tmp rw - tmpfs tmpfs rw\n"
    "33 22 0:41 / /tmp rw - tmpfs tmpfs rw\n"
    "34 22 0:42 / /srv/datos rw - tmpfs tmpfs rw\n";

TEST(Drives, TheMountHoldingAPathIsTheLongestMountPointAbove) {
  struct Case {
    const char* path;
    const char* mount;
  } cases[] = {
      {"/", "/"},
      {"/etc/apt", "/"},
      {"/home", "/home"},
      {"/home/ana", "/home"},
      {"/homework", "/"},  // a mount point matches whole folder names only
      {"/home/ana/disco externo/fotos", "/home/ana/disco externo"},
      {"/tmp/x", "/tmp"},
      {"/srv/datos2", "/"},
      {"/srv/datos", "/srv/datos"},
  };
  for (const Case& c : cases) EXPECT_EQ(rtl::MountPointOf(kMountInfo, c.path), c.mount) << c.path;
  EXPECT_EQ(rtl::MountPointOf("", "/x"), "/");
  EXPECT_EQ(rtl::MountPointOf("garbage\n1 2 3\n", "/x"), "/");
}

TEST(Drives, DriveRelativeNamesLieInTheRootOfTheCurrentDrive) {
  EXPECT_TRUE(rtl::IsDriveRelative("\\Datos.roc"));
  EXPECT_FALSE(rtl::IsDriveRelative("\\\\servidor\\x"));
  EXPECT_FALSE(rtl::IsDriveRelative("/tmp/x"));
  EXPECT_FALSE(rtl::IsDriveRelative("Datos.roc"));

  ::setenv("KW_DRIVE_ROOT", "/var/kw/", 1);
  EXPECT_EQ(rtl::SystemFileName("\\Datos.roc"), "/var/kw/Datos.roc");
  EXPECT_EQ(rtl::SystemFileName("\\sub\\a\xf1o.txt"), "/var/kw/sub/a\xc3\xb1o.txt");
  EXPECT_EQ(rtl::SystemFileName("relativo\\x"), "relativo\\x") << "other names are left alone";

  // Without the setting: the mount point that `stat` reports for the current directory.
  ::unsetenv("KW_DRIVE_ROOT");
  FILE* p = ::popen("stat -c %m .", "r");
  std::array<char, 4096> buf{};
  ASSERT_TRUE(p && std::fgets(buf.data(), buf.size(), p));
  ::pclose(p);
  std::string expected = buf.data();
  expected.pop_back();
  EXPECT_EQ(rtl::CurrentDriveRoot(), expected);
  EXPECT_EQ(rtl::SystemFileName("\\Datos.roc"), (expected == "/" ? "" : expected) + "/Datos.roc");
}

}  // namespace
