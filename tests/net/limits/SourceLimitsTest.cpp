// The limits per source host: budgets that are each host's own, across a
// wrapping clock; notices held to their lines a minute with nothing counted
// lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "net/limits/NoticeLimiter.h"
#include "net/limits/SourceBudget.h"

namespace {

TEST(SourceBudget, EachHostSpendsItsOwnBucketAcrossAWrappingClock) {
  SourceBudget budget(4, 250, 0x1234567u);
  const uint32_t start = 0xFFFFFF00u;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(budget.Take(7, start));
  EXPECT_FALSE(budget.Take(7, start));
  // Thousands of other hosts neither spend nor refill host 7's bucket
  // while it keeps its slot.
  for (uint32_t host = 100; host < 110; ++host) EXPECT_TRUE(budget.Take(host, start + 10));
  EXPECT_FALSE(budget.Take(7, start + 249));
  EXPECT_TRUE(budget.Take(7, start + 250));  // the clock wrapped
  EXPECT_FALSE(budget.Take(7, start + 251));
}

// Sums the numbers of "Rejected N more" lines.
unsigned long Summed(const std::vector<std::string>& lines) {
  unsigned long sum = 0;
  for (const std::string& line : lines) {
    const size_t at = line.find("Rejected ");
    if (at != std::string::npos) sum += std::strtoul(line.c_str() + at + 9, nullptr, 10);
  }
  return sum;
}

// One host past its own lines, then a notice from each of 5,000 more hosts
// (more than the table holds): the lines stay within the overall limit and
// the sums, and every notice held back is in a sum.
TEST(NoticeLimiter, AFloodOfHostsKeepsItsLinesAndLosesNoCount) {
  std::vector<std::string> printed;
  NoticeLimiter limiter([&](const std::string& line) { printed.push_back(line); }, 0x2468ACEu);
  unsigned long allowed = 0, notices = 0;
  for (int i = 0; i < 15; ++i, ++notices) allowed += limiter.Allow(1, 1000);
  EXPECT_EQ(allowed, NoticeLimiter::kPerSource);
  for (uint32_t host = 2; host < 5002; ++host, ++notices) allowed += limiter.Allow(host, 1000);
  EXPECT_EQ(allowed, NoticeLimiter::kOverall);
  EXPECT_TRUE(printed.empty());
  limiter.Flush(1000 + NoticeLimiter::kWindowMs - 1);
  EXPECT_TRUE(printed.empty());
  limiter.Flush(1000 + NoticeLimiter::kWindowMs);
  // The sum of the other addresses, and host 1's own unless the table
  // forgot it (its count then is among the others').
  ASSERT_GE(printed.size(), 1u);
  ASSERT_LE(printed.size(), 2u);
  int others = 0;
  for (const std::string& line : printed) {
    if (line.find("more from other addresses in the last minute\n") != std::string::npos) ++others;
    else EXPECT_EQ(line, "Net Info: Rejected 5 more from '1.0.0.0' in the last minute\n");
  }
  EXPECT_EQ(others, 1);
  EXPECT_EQ(allowed + Summed(printed), notices);

  // A host counted and then left alone gets its sum when its minute ends.
  printed.clear();
  const uint32_t host = 0x0A00007Fu;  // 127.0.0.10 as it lies in memory
  for (uint32_t i = 0; i < NoticeLimiter::kPerSource + 3; ++i) limiter.Allow(host, 70'000);
  limiter.Count(host, 70'001);
  limiter.Flush(70'000 + NoticeLimiter::kWindowMs);
  EXPECT_EQ(printed, std::vector<std::string>{"Net Info: Rejected 4 more from '127.0.0.10' in the last minute\n"});
}

}  // namespace
