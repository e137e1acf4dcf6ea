// The cache of finished pages: a page comes back byte for byte only under the version it was
// kept for, one request builds a slot's page at a time, the pages stay within the limit, and
// no file of theirs has a name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "web/PageCache.h"

namespace fs = std::filesystem;
using web::TPageCache;

namespace {

class PageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kwpages_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The page's bytes as a response receives them.
  static std::string Sent(const web::TCachedPage& page) {
    web::TWebRequest request("GET", "/");
    web::TWebResponse response(&request);
    page.WriteTo(&response);
    return response.Content();
  }
  static bool Keep(TPageCache& cache, const std::string& slot, const std::string& version, const std::string& page) {
    auto builder = cache.Build(slot, version);
    if (!builder) return false;
    for (std::size_t at = 0; at < page.size(); at += 1000) builder->Write(std::string_view(page).substr(at, 1000));
    return builder->Publish();
  }

  fs::path dir_;
};

std::string Page(std::size_t bytes, char seed) {
  std::string page(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) page[i] = static_cast<char>(seed + i % 251);
  return page;
}

}  // namespace

TEST_F(PageCache, APageComesBackOnlyUnderItsVersionAndFromAnUnnamedFile) {
  TPageCache cache(dir_.string(), 16 << 20);
  std::string big = Page(3 << 20, 'a');  // larger than the pieces it is read back in
  EXPECT_EQ(cache.Find("lista", "v1"), nullptr);
  ASSERT_TRUE(Keep(cache, "lista", "v1", big));
  ASSERT_TRUE(Keep(cache, "tabla", "v1", "<p>x</p>"));
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir_));

  auto held = cache.Find("lista", "v1");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Sent(*held), big);
  EXPECT_EQ(Sent(*cache.Find("tabla", "v1")), "<p>x</p>");
  // Another version drops the page; one that is held stays readable to its holder.
  EXPECT_EQ(cache.Find("lista", "v2"), nullptr);
  EXPECT_EQ(cache.Find("lista", "v1"), nullptr);
  EXPECT_EQ(Sent(*held), big);
  EXPECT_EQ(cache.PageCount(), 1u);
  EXPECT_EQ(cache.Bytes(), 8u);
}

TEST_F(PageCache, OneRequestBuildsASlotAtATimeAndAPageGivenUpIsNotKept) {
  TPageCache cache(dir_.string(), 1 << 20);
  {
    auto first = cache.Build("lista", "v1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.Build("lista", "v1"), nullptr);
    EXPECT_NE(cache.Build("tabla", "v1"), nullptr);
    first->Write("a half");
  }  // dropped unpublished, as when the request fails
  EXPECT_EQ(cache.Find("lista", "v1"), nullptr);
  EXPECT_FALSE(Keep(cache, "lista", "v1", Page((1 << 20) + 1, 'b')));  // outgrows the cache
  EXPECT_EQ(cache.Find("lista", "v1"), nullptr);
  EXPECT_TRUE(Keep(cache, "lista", "v1", "ok"));
  EXPECT_EQ(Sent(*cache.Find("lista", "v1")), "ok");
  TPageCache off(dir_.string(), 0);
  EXPECT_EQ(off.Build("lista", "v1"), nullptr);
}

TEST_F(PageCache, TheLeastRecentlySentPagesGoFirstToStayWithinTheLimit) {
  TPageCache cache(dir_.string(), 3000);
  ASSERT_TRUE(Keep(cache, "a", "1", Page(1000, 'a')));
  ASSERT_TRUE(Keep(cache, "b", "1", Page(1000, 'b')));
  ASSERT_TRUE(Keep(cache, "c", "1", Page(1000, 'c')));
  ASSERT_NE(cache.Find("a", "1"), nullptr);  // b is now the least recently used
  ASSERT_TRUE(Keep(cache, "d", "1", Page(1500, 'd')));
  EXPECT_EQ(cache.Find("b", "1"), nullptr);
  EXPECT_EQ(cache.Find("c", "1"), nullptr);
  EXPECT_NE(cache.Find("a", "1"), nullptr);
  EXPECT_NE(cache.Find("d", "1"), nullptr);
  EXPECT_LE(cache.Bytes(), 3000u);
  ASSERT_TRUE(Keep(cache, "d", "2", Page(500, 'e')));  // a new version takes its slot's place
  EXPECT_EQ(cache.Bytes(), 1500u);
  EXPECT_EQ(Sent(*cache.Find("d", "2")), Page(500, 'e'));
}
