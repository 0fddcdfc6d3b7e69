// What the download dialog shows, computed without a window: amounts, times
// left, rates, and when the caption, bar, rate and time left change.
#include <gtest/gtest.h>

#include "updater/http/ProgressTexts.h"
#include "updater/http/UpdaterTexts.h"

using namespace updater;

TEST(ProgressTexts, AmountsSwitchUnitsAtOneKilobyteAndOneMegabyte) {
  // The unit is chosen from the byte count before rounding. 1048575 bytes are one short of a
  // megabyte, so they stay in KB and 1023.999 is printed as 1024.0 KB; one byte more gives 1.00
  // MB.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 Bytes"},       {1023, "1023 Bytes"},          {1024, "1.0 KB"},
      {1536, "1.5 KB"},     {1048575, "1024.0 KB"},        {1048576, "1.00 MB"},
      {3355443, "3.20 MB"}, {5000000000ull, "4768.37 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAmount(c.bytes), c.text) << c.bytes;
}

TEST(ProgressTexts, TimesLeftInSecondsThenMinutes) {
  // A remainder of zero seconds is left out (60 gives "1 min"), and there is no unit above the
  // minute: 3600 seconds read as 60 min.
  const struct {
    uint64_t seconds;
    const char* text;
  } cases[] = {{0, "0 sec"},        {59, "59 sec"},       {60, "1 min"},
               {61, "1 min 1 sec"}, {125, "2 min 5 sec"}, {3600, "60 min"}};
  for (const auto& c : cases) EXPECT_EQ(FormatTimeLeft(c.seconds), c.text) << c.seconds;
}

TEST(ProgressTexts, RatesInBytesBelowOneKilobyteASecond) {
  // The argument is in KB a second: 0.5 * 1024 = 512 bytes. From 1 upwards the rate stays in KB,
  // with two decimals at 1.5 and none at 38.4.
  EXPECT_EQ(FormatRate(0.5), "512 Bytes/Sec");
  EXPECT_EQ(FormatRate(1.5), "1.50 KB/Sec");
  EXPECT_EQ(FormatRate(38.4), "38 KB/Sec");
}

TEST(ProgressTexts, PlaceholdersAreFilledAndOtherPercentsKept) {
  EXPECT_EQ(FormatText(kTextFileFromServer, "index.idx", "example.org"),
            "index.idx from example.org");
  EXPECT_EQ(FormatText(kTextPercentCompleted, "Riverlark - 37", "index.idx"),
            "Riverlark - 37% of index.idx Completed");
  // A percent sign is replaced only when a number with a matching argument follows. The one before
  // the space and the %3, for which no argument is given, are kept as they stand.
  EXPECT_EQ(FormatPattern("100% %3 %1", "x"), "100% %3 x");
  EXPECT_STREQ(kProgramTitle, "HTML File Downloader ");
}

TEST(ProgressTracker, CaptionAndBarChangeOnlyWithTheWholePercentage) {
  ProgressTracker tracker;
  tracker.Start(10000, 0, "a.pak");
  EXPECT_EQ(tracker.BarRange(), 10);  // (10000 + 512) / 1024

  // 3700 * 100 / 10000 = 37 percent. The bar's position is cut, not rounded as its range is: 3700
  // / 1024 = 3.6 gives 3.
  ProgressTracker::Update first = tracker.OnProgress(3700, 10);
  ASSERT_TRUE(first.captionChanged);
  EXPECT_EQ(first.caption, "Riverlark - 37% of a.pak Completed");
  EXPECT_EQ(first.barPosition, 3);
  EXPECT_FALSE(tracker.OnProgress(3750, 20).captionChanged);  // still 37%
  EXPECT_TRUE(tracker.OnProgress(3800, 30).captionChanged);
}

TEST(ProgressTracker, RateAndTimeLeftAtMostOnceASecond) {
  ProgressTracker tracker;
  // The start time is 1000 ms, so the calls below at 1500 and 2000 come 500 and 1000 ms later. A
  // rate is due only when more than 1000 ms have passed.
  tracker.Start(3355443, 1000, "big.pak");
  EXPECT_FALSE(tracker.OnProgress(100000, 1500).rateChanged);
  EXPECT_FALSE(tracker.OnProgress(200000, 2000).rateChanged);  // exactly 1000 ms: not yet

  // 1572864 bytes after 3 s: 524.288 bytes/ms; (3000 / 1572864) * 1782579 / 1000 = 3.4 s.
  const ProgressTracker::Update update = tracker.OnProgress(1572864, 4000);
  ASSERT_TRUE(update.rateChanged);
  EXPECT_EQ(update.rate, "524 KB/Sec");
  ASSERT_TRUE(update.timeLeftChanged);
  EXPECT_EQ(update.timeLeft, "3 sec (1.50 MB of 3.20 MB copied)");
  // The second is counted from the last rate shown, at 4000, not from the start: only 500 ms have
  // gone by.
  EXPECT_FALSE(tracker.OnProgress(1600000, 4500).rateChanged);
}

TEST(ProgressTracker, UnknownLengthShowsOnlyTheRate) {
  ProgressTracker tracker;
  tracker.Start(-1, 0, "stream");
  EXPECT_EQ(tracker.BarRange(), 0);
  // 512000 bytes in 2000 ms are 256 bytes a millisecond, shown as 256 KB/Sec. A rate needs no
  // total, while the percentage and the time left do, so those stay unchanged.
  const ProgressTracker::Update update = tracker.OnProgress(512000, 2000);
  EXPECT_FALSE(update.captionChanged);
  EXPECT_TRUE(update.rateChanged);
  EXPECT_EQ(update.rate, "256 KB/Sec");
  EXPECT_FALSE(update.timeLeftChanged);
}
