// Mount prefixes and URL-to-file mapping.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EcbRequest.h"
#include "MountTable.h"

namespace {

// Checks in-process, without a server, which mount a request path selects and how a URL becomes a
// file path. The table tests add prefixes first, then match paths and compare the module, script
// name and path info. Modules are represented by distinct made-up addresses, so they may be
// compared but not used. The mapping tests compare text and need no files on disk.
webhost::ExtensionModule* Module(int n) {
  // Only the identity matters to the table.
  return reinterpret_cast<webhost::ExtensionModule*>(static_cast<uintptr_t>(n) * 16);
}

TEST(MountTable, LongestPrefixAtSegmentBoundary) {
  webhost::MountTable t;
  t.Add("/MagazineSite", Module(1));
  // The slash at the end is dropped, so this mount also matches /GreetingSite itself.
  t.Add("/GreetingSite/", Module(2));
  t.Add("/MagazineSite/Deep", Module(3));
  // Prefixes match without case, but the script name keeps the spelling of the request.
  // /MagazineSite/Deeper falls back to the shorter mount because Deep doesn't end at a slash
  // there.
  struct Case {
    const char* Path;
    int Module;  // 0: no mount
    const char* Script;
    const char* PathInfo;
  } cases[] = {
      {"/MagazineSite/PaginaPersonal", 1, "/MagazineSite", "/PaginaPersonal"},
      {"/MagazineSite", 1, "/MagazineSite", ""},
      {"/MagazineSite/", 1, "/MagazineSite", "/"},
      {"/magazinesite/TablaRevistas", 1, "/magazinesite", "/TablaRevistas"},
      {"/MagazineSite/Deep", 3, "/MagazineSite/Deep", ""},
      {"/MagazineSite/Deep/x", 3, "/MagazineSite/Deep", "/x"},
      {"/MagazineSite/Deeper", 1, "/MagazineSite", "/Deeper"},
      {"/GreetingSite", 2, "/GreetingSite", ""},
      {"/MagazineSiteX", 0, "", ""},
      {"/Magazine", 0, "", ""},
      {"/", 0, "", ""},
  };
  for (const Case& c : cases) {
    auto m = t.Match(c.Path);
    if (c.Module == 0) {
      EXPECT_FALSE(m.has_value()) << c.Path;
      // The result is empty here, so its members must not be read.
      continue;
    }
    ASSERT_TRUE(m.has_value()) << c.Path;
    EXPECT_EQ(m->Module, Module(c.Module)) << c.Path;
    EXPECT_EQ(m->ScriptName, c.Script) << c.Path;
    EXPECT_EQ(m->PathInfo, c.PathInfo) << c.Path;
  }
}

TEST(MountTable, RootMountServesEverythingElse) {
  webhost::MountTable t;
  t.Add("/", Module(1));
  t.Add("/Site", Module(2));
  auto m = t.Match("/other/page");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Module, Module(1));
  // The root's script name is empty, so script name plus path info still gives the full path.
  EXPECT_EQ(m->ScriptName, "");
  EXPECT_EQ(m->PathInfo, "/other/page");
  EXPECT_EQ(t.Match("/Site/x")->Module, Module(2));
}

TEST(MountTable, RejectsBadAndDuplicatePrefixes) {
  webhost::MountTable t;
  t.Add("/Site", Module(1));
  // Differs from /Site just in case and the final slash, so it counts as a duplicate.
  EXPECT_THROW(t.Add("/site/", Module(2)), std::invalid_argument);
  EXPECT_THROW(t.Add("Site", Module(2)), std::invalid_argument);
  EXPECT_THROW(t.Add("", Module(2)), std::invalid_argument);
  EXPECT_THROW(t.Add("/a//b", Module(2)), std::invalid_argument);
}

TEST(MapUrlToPath, StaysBelowTheRoot) {
  // A ".." at the top is dropped instead of climbing, so /../../etc/passwd stays under the root.
  // The query is cut first, so dots behind the ? have no effect.
  struct Case {
    const char* Root;
    const char* Url;
    const char* Path;
  } cases[] = {
      {"/srv/www", "/PaginaPersonal", "/srv/www/PaginaPersonal"},
      {"/srv/www/", "/a/b.html", "/srv/www/a/b.html"},
      {"/srv/www", "", "/srv/www"},
      {"/srv/www", "/a/./b//c", "/srv/www/a/b/c"},
      {"/srv/www", "/a/../b", "/srv/www/b"},
      {"/srv/www", "/../../etc/passwd", "/srv/www/etc/passwd"},
      {"/srv/www", "/x?y=/../z", "/srv/www/x"},
      {"/", "/a", "/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(webhost::MapUrlToPath(c.Root, c.Url), c.Path) << c.Url;
}

}  // namespace
