/*
 * Checks SystemDriver's timing against a clock the tests move by hand, then its view of the
 * machine and of real time. The fixture hands the driver a FakeClock counting nanoseconds, so
 * steps, timers, unit conversions and the self test give exact results without waiting. Tests set
 * or advance the clock, ask the driver, and read the recorded sleeps back. The last two tests
 * build a driver without a clock argument and therefore check facts of the running system or lower
 * bounds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/system/driver/SystemClock.h"
#include "core/system/driver/SystemDriver.h"
#include "tests/support/FakeClock.h"

namespace {

constexpr uint64_t kMs = FakeClock::kMillisecond;

// The clock is declared before the driver, which receives its address: it is built first and
// destroyed last.
class SystemDriverTest : public ::testing::Test {
 protected:
  FakeClock clock;
  SystemDriver driver{&clock};
};

TEST_F(SystemDriverTest, TheStepTimerMeasuresFromTheLastStepOrReset) {
  driver.ResetTimer();
  EXPECT_EQ(driver.GetTimeStep(), 0.0);
  clock.AdvanceMs(10);
  EXPECT_DOUBLE_EQ(driver.GetTimeStep(), 0.010);
  EXPECT_DOUBLE_EQ(driver.GetLastTimeStep(), 0.010);
  // GetTimeStep moved the mark at 10 ms, so 25 ms later the answer is 0.025 and not 0.035.
  clock.AdvanceMs(25);
  EXPECT_DOUBLE_EQ(driver.GetTimeFromTimerReset(), 0.025);  // the mark stays
  EXPECT_DOUBLE_EQ(driver.GetTimeFromTimerReset(), 0.025);
  driver.ResetTimer();
  clock.AdvanceMs(5);
  EXPECT_DOUBLE_EQ(driver.GetTimeStep(), 0.005);
  EXPECT_DOUBLE_EQ(driver.GetLastTimeStep(), 0.005);
}

TEST_F(SystemDriverTest, ClockReadingsInEveryUnit) {
  clock.now = 5 * 1000 * kMs + 250 * kMs + 17;  // 5.250000017 s
  EXPECT_DOUBLE_EQ(driver.GetTickCount(), 5.250000017);
  EXPECT_EQ(driver.GetCurrentTimeMS(), 5250u);
  uint32_t low = 0, high = 0;
  driver.GetPureTickCount(low, high);
  EXPECT_EQ((uint64_t(high) << 32) | low, clock.now);
  // 5000 ms are 5000000000 ns, more than 32 bits hold, so the high word is 1 and a conversion done
  // in 32 bits would fail.
  driver.MilisecondsToTickCount(5000, low, high);
  EXPECT_EQ((uint64_t(high) << 32) | low, 5000 * kMs);
  EXPECT_DOUBLE_EQ(driver.GetSecondsPerCycle(), 1e-9);
  // Bits 4 to 35 of the counter, in units of 16 cycles.
  EXPECT_DOUBLE_EQ(driver.GetTSCLowDword(), double(clock.now >> 4) * 16e-9);
  // Shifted right by 4 this is 2^32 + 2. The low 32 bits keep the 2, and 2 * 16 ns gives 32 ns:
  // bit 36 has dropped out.
  clock.now = (uint64_t(1) << 36) + 32;
  EXPECT_DOUBLE_EQ(driver.GetTSCLowDword(), 32e-9);
}

TEST_F(SystemDriverTest, MillisecondsWrapAfterTwoToThe32) {
  const uint64_t wrap = (uint64_t(1) << 32) * kMs;
  // One millisecond before the 32-bit count is full, so the next one brings it back to 0.
  clock.now = wrap - kMs;
  EXPECT_EQ(driver.GetCurrentTimeMS(), UINT32_MAX);
  clock.AdvanceMs(1);
  EXPECT_EQ(driver.GetCurrentTimeMS(), 0u);
  clock.AdvanceMs(7);
  EXPECT_EQ(driver.GetCurrentTimeMS(), 7u);
}

TEST_F(SystemDriverTest, TimersFireOnceMoreThanAPeriodHasPassed) {
  const int atOnce = driver.CreateTimer(100, true);
  const int later = driver.CreateTimer(100, false);
  EXPECT_EQ(atOnce, 0);
  EXPECT_EQ(later, 1);
  EXPECT_TRUE(driver.TestTimer(atOnce));  // the clock has not moved
  EXPECT_FALSE(driver.TestTimer(atOnce));
  EXPECT_FALSE(driver.TestTimer(later));

  clock.AdvanceMs(100);  // exactly a period: not yet
  EXPECT_FALSE(driver.TestTimer(later));
  // A single nanosecond past the period is enough, as the comparison is strict.
  clock.Advance(1);
  EXPECT_TRUE(driver.TestTimer(later));
  EXPECT_TRUE(driver.TestTimer(atOnce));
  EXPECT_FALSE(driver.TestTimer(later));

  // The new period applies to the wait already running: 11 ms exceed 10, while the other timer
  // still waits for its 100.
  driver.SetTimerPeriod(later, 10);
  clock.AdvanceMs(11);
  EXPECT_TRUE(driver.TestTimer(later));
  EXPECT_FALSE(driver.TestTimer(atOnce));
}

TEST_F(SystemDriverTest, TimerNumbersThatNameNoTimerAreRefused) {
  driver.CreateTimer(1, true);
  // With one timer made, 0 is the only valid number; 1 is the first past the end.
  for (const int index : {-1, 1, INT_MAX}) {
    EXPECT_FALSE(driver.TestTimer(index)) << index;
    driver.SetTimerPeriod(index, 5);
  }
}

TEST_F(SystemDriverTest, ATimerFiresAtOnceWhenMadeRightAfterTheClockStarts) {
  // Going back a full period from here in unsigned arithmetic would wrap to a huge time, and the
  // timer would seem not to be due.
  clock.now = 1;  // less than the period: the first firing lies before 0
  const int timer = driver.CreateTimer(1000, true);
  EXPECT_TRUE(driver.TestTimer(timer));
  EXPECT_FALSE(driver.TestTimer(timer));
}

TEST_F(SystemDriverTest, ExactSleepSleepsOnTheClock) {
  driver.ExactSleep(16);
  driver.ExactSleep(0);
  EXPECT_EQ(clock.sleeps, (std::vector<uint64_t>{16 * kMs, 0}));
}

TEST_F(SystemDriverTest, TheSelfTestWantsThreeSleepsWithinAndFourBeyond35Ms) {
  // Sleeps of 10 ms each: three take 30 ms, within 35, and the fourth brings 40, beyond it.
  EXPECT_TRUE(driver.Test());
  EXPECT_EQ(clock.sleeps.size(), 4u);
  clock.sleeps.clear();
  clock.oversleep = 2 * kMs;  // 12 ms a sleep: three take 36 ms
  EXPECT_FALSE(driver.Test());
  // At 36 ms the first condition has already failed, so no fourth sleep is made.
  EXPECT_EQ(clock.sleeps.size(), 3u);
}

TEST_F(SystemDriverTest, TheSelfTestFailsWhenFourSleepsDoNotPass35Ms) {
  class Stopped : public SystemClock {
   public:
    // Time stands still, so three sleeps pass as short enough but four never exceed 35 ms.
    uint64_t Now() override { return 7; }
    void SleepFor(uint64_t) override {}
  } stopped;
  SystemDriver onStoppedClock(&stopped);
  EXPECT_FALSE(onStoppedClock.Test());
}

TEST(SystemDriver, InitializeDescribesThisMachine) {
  SystemDriver driver;
  driver.Initialize();
  char self[4096];
  // readlink writes no terminator, hence the byte kept free and the zero set by hand.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  EXPECT_STREQ(driver.GetExePath().AsChar(), self);
  EXPECT_STREQ(driver.GetExeName().AsChar(), "core_tests");
  const std::string base = driver.GetBaseDir();
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.back(), '/');
  // Folder and name must join into the full path without adding or losing a slash.
  EXPECT_EQ(base + "core_tests", self);

  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_STREQ(driver.GetComputerName().AsChar(), host);
  EXPECT_EQ(driver.GetOSKind(), kSystemLinux);
  EXPECT_EQ(std::string(driver.GetOSName().AsChar()).rfind("Linux ", 0), 0u);
  EXPECT_NE(driver.GetTimeAsString()[0], '\0');
}

TEST(SystemDriver, TheRealClockMovesForwardAndSleepsAtLeastAsLongAsAsked) {
  SystemDriver driver;
  driver.ResetTimer();
  const double before = driver.GetTickCount();
  EXPECT_GT(before, 0.0);
  driver.ExactSleep(2);
  // Lower bounds alone are tested, since a busy system may wake the process much later.
  EXPECT_GE(driver.GetTimeFromTimerReset(), 0.002);
  EXPECT_GE(driver.GetTickCount() - before, 0.002);
}

}  // namespace
