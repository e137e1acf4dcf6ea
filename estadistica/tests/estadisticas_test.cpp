// The statistics functions, the call counter and the report at finalization.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "estadistica/Estadisticas.h"
#include "rtl/Packages.h"
#include "win/MessageBox.h"

extern "C" {
void Initialize();
void Finalize();
}

using namespace Estadisticas;

namespace {
int32_t Hi(const std::vector<int32_t>& v) {
  return static_cast<int32_t>(v.size()) - 1;
}
}  // namespace

TEST(Estadisticas, ResultsOfEveryFunction) {
  struct Case {
    std::vector<int32_t> values;
    int32_t num, max, min, sum;
    double med;
  } cases[] = {
      {{-5, -2, -9}, 3, -2, -9, -16, -16.0 / 3},
      {{2147483647, 1}, 2, 2147483647, 1, -2147483647 - 1, -1073741824.0},  // the wrapped sum
      {{1, 2}, 2, 2, 1, 3, 1.5},
      {{1, 2, 2}, 3, 2, 1, 5, 5.0 / 3},
      {{-3, 0}, 2, 0, -3, -3, -1.5},
      {{7}, 1, 7, 7, 7, 7.0},
  };
  for (const auto& c : cases) {
    const int32_t* p = c.values.data();
    EXPECT_EQ(Num(p, Hi(c.values)), c.num);
    EXPECT_EQ(Max(p, Hi(c.values)), c.max);
    EXPECT_EQ(Min(p, Hi(c.values)), c.min);
    EXPECT_EQ(Sum(p, Hi(c.values)), c.sum);
    EXPECT_EQ(Med(p, Hi(c.values)), c.med);
  }
}

// The vector loops answer what the plain loop answers, for every length around the vector
// widths and with the extreme element at every place, including the first and the last; the
// sum wraps the same. CTest runs this once per variant (KW_SIMD).
TEST(Estadisticas, VectorLoopsMatchThePlainLoop) {
  std::vector<int32_t> v;
  uint32_t seed = 12345;
  auto next = [&] { return static_cast<int32_t>(seed = seed * 1664525u + 1013904223u); };
  for (int n = 1; n <= 80; ++n) {
    v.resize(static_cast<std::size_t>(n));
    for (int spot = 0; spot < n; ++spot) {
      for (int32_t extreme : {INT32_MAX, INT32_MIN}) {
        for (auto& x : v) x = next() / 2;
        v[static_cast<std::size_t>(spot)] = extreme;
        int32_t mx = v[0], mn = v[0];
        uint32_t sum = 0;
        for (int32_t x : v) {
          mx = x > mx ? x : mx;
          mn = x < mn ? x : mn;
          sum += static_cast<uint32_t>(x);
        }
        ASSERT_EQ(Max(v.data(), n - 1), mx) << n << " " << spot;
        ASSERT_EQ(Min(v.data(), n - 1), mn) << n << " " << spot;
        ASSERT_EQ(Sum(v.data(), n - 1), static_cast<int32_t>(sum)) << n << " " << spot;
      }
    }
  }
  // Elements that are all equal, and arrays whose sum wraps many times.
  std::vector<int32_t> same(1000, -7), big(1000, INT32_MAX);
  EXPECT_EQ(Max(same.data(), 999), -7);
  EXPECT_EQ(Min(same.data(), 999), -7);
  EXPECT_EQ(Sum(big.data(), 999), static_cast<int32_t>(1000u * static_cast<uint32_t>(INT32_MAX)));
}

TEST(Estadisticas, EmptyArraysReadNothing) {
  // A null pointer proves that nothing is read: Max and Min answer 0, Med has no mean.
  EXPECT_EQ(Num(nullptr, -1), 0);
  EXPECT_EQ(Sum(nullptr, -1), 0);
  EXPECT_EQ(Max(nullptr, -1), 0);
  EXPECT_EQ(Min(nullptr, -1), 0);
  EXPECT_TRUE(std::isnan(Med(nullptr, -1)));
}

TEST(Estadisticas, CounterCountsEveryCallAndIsReportedAtFinalization) {
  std::vector<rtl::AnsiString> shown;
  auto previous = win::SetMessageBoxPresenter([&](const win::MessageBoxRequest& r) {
    shown.push_back(r.Text);
    return win::IDOK;
  });
  const int32_t v[] = {4, 8};
  // This program links the package, which was initialized with it: finalizing that
  // initialization reports the calls made so far, and the next one is a first again.
  Finalize();
  ASSERT_EQ(shown.size(), 1u);
  shown.clear();
  Initialize();  // the first initialization clears the counter
  EXPECT_EQ(Llamadas(), 0);
  Num(v, 1);
  Max(v, 1);
  Med(v, 1);
  EXPECT_EQ(Llamadas(), 5);
  EXPECT_EQ(Llamadas(), 5);  // reading it is not a call
  Initialize();              // counted: neither clears nor reports
  Finalize();
  EXPECT_TRUE(shown.empty());
  Finalize();
  EXPECT_EQ(shown, (std::vector<rtl::AnsiString>{"Se han realizado 5 llamadas"}));
  win::SetMessageBoxPresenter(previous);
}

TEST(Estadisticas, CounterIsExactUnderConcurrentCallers) {
  Initialize();
  const int32_t before = Llamadas();
  const int32_t v[] = {1, 2, 3};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) Sum(v, 2);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Llamadas() - before, 8 * 20000);
  auto previous = win::SetMessageBoxPresenter([](const win::MessageBoxRequest&) { return win::IDOK; });
  Finalize();
  win::SetMessageBoxPresenter(previous);
}

TEST(Estadisticas, PackageFrame) {
  rtl::HMODULE m = rtl::ModuleOfAddress(reinterpret_cast<const void*>(&Estadisticas::Llamadas));
  EXPECT_EQ(rtl::GetPackageDescription(m), "Funciones estad\xEDsticas");
  rtl::TVersionInfo v;
  ASSERT_TRUE(rtl::GetModuleVersion(m, v));
  EXPECT_EQ(v.FileVersion, "1.0.0.0");
  EXPECT_EQ(v.Language, 0x0C0A);
  const KwPackageInfoTable* t = rtl::PackageInfoTable(m);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->Requires[0], "VCL50");
  ASSERT_EQ(t->UnitCount, 3);
  EXPECT_STREQ(t->Units[1].Name, "Estadisticas");
}
