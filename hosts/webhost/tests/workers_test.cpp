// The default worker count follows the CPUs the process may run on, not the machine's.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>

#include "HttpServer.h"

namespace {

TEST(Workers, FollowTheAffinityMaskWithinFourToThirtyTwo) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int first = -1;
  for (int i = 0; i < CPU_SETSIZE && first < 0; ++i)
    if (CPU_ISSET(i, &saved)) first = i;
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(webhost::UsableCpuCount(), 1u);
  EXPECT_EQ(webhost::DefaultWorkerCount(), 4u);  // at least four, however few the CPUs
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  unsigned all = webhost::UsableCpuCount();
  EXPECT_LE(all, static_cast<unsigned>(CPU_COUNT(&saved)));
  EXPECT_EQ(webhost::DefaultWorkerCount(), std::clamp(all, 4u, 32u));
}

}  // namespace
