// Request targets: what reaches the extensions as path and query, and what is refused.
#include <gtest/gtest.h>

#include "HttpTarget.h"

namespace {

struct TargetCase {
  const char* Target;
  bool Valid;
  const char* Path;
  const char* Query;
};

TEST(RequestTarget, SplitsAndDecodes) {
  const TargetCase cases[] = {
      {"/", true, "/", ""},
      {"/MagazineSite/PaginaPersonal", true, "/MagazineSite/PaginaPersonal", ""},
      {"/a%20b/c%2Fd?x=%41&y=1+2", true, "/a b/c/d", "x=%41&y=1+2"},
      {"/a+b", true, "/a+b", ""},
      {"/p?", true, "/p", ""},
      {"/p?a?b", true, "/p", "a?b"},
      {"/%e9t%C3%A9", true, "/\xe9t\xc3\xa9", ""},
      {"http://example.test:8080/x/y?q", true, "/x/y", "q"},
      {"HTTP://example.test", true, "/", ""},
      {"http://example.test?q=1", true, "/", "q=1"},
      {"/bad%", false, "", ""},
      {"/bad%4", false, "", ""},
      {"/bad%zz", false, "", ""},
      {"/nul%00byte", false, "", ""},
      {"*", false, "", ""},
      {"relative/path", false, "", ""},
      {"", false, "", ""},
  };
  for (const TargetCase& c : cases) {
    std::string path;
    std::string_view query;
    bool valid = webhost::ParseRequestTarget(c.Target, path, query);
    EXPECT_EQ(valid, c.Valid) << c.Target;
    if (valid && c.Valid) {
      EXPECT_EQ(path, c.Path) << c.Target;
      EXPECT_EQ(query, c.Query) << c.Target;
    }
  }
}

TEST(RequestTarget, QueryEscapesAreNotChecked) {
  // The query string goes to the extension as sent; decoding it is the extension's business.
  std::string path;
  std::string_view query;
  ASSERT_TRUE(webhost::ParseRequestTarget("/p?x=%zz", path, query));
  EXPECT_EQ(query, "x=%zz");
}

}  // namespace
