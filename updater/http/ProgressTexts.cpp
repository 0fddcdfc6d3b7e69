/*
 * Turns byte counts and millisecond times into the strings and bar values of a download display.
 * Start comes before the first OnProgress of a transfer, because it stores the length and resets
 * the marks that later calls are measured against. OnProgress then applies two independent gates,
 * one on the whole percentage and one on the time since the last rate, and flags what changed. The
 * wording comes from the updater's text table.
 */
#include "updater/http/ProgressTexts.h"

#include <climits>
#include <cstdio>

#include "updater/http/UpdaterTexts.h"

namespace updater {
namespace {

std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

std::string FormatAmount(uint64_t bytes) {
  if (bytes < 1024) return FormatText(kTextBytes, std::to_string(bytes));
  if (bytes < 1048576) return FormatText(kTextKilobytes, Printf("%0.1f", double(bytes) / 1024));
  return FormatText(kTextMegabytes, Printf("%0.2f", double(bytes) / 1048576));
}

std::string FormatTimeLeft(uint64_t seconds) {
  if (seconds < 60) return FormatText(kTextSeconds, std::to_string(seconds));
  const std::string minutes = std::to_string(seconds / 60);
  if (seconds % 60 == 0) return FormatText(kTextMinutes, minutes);
  return FormatText(kTextMinutesSeconds, minutes, std::to_string(seconds % 60));
}

std::string FormatRate(double rate) {
  // One byte per millisecond counts as one KB per second, so a rate of 0.5 is multiplied by 1024
  // and reads "512 Bytes/Sec".
  if (rate < 1) return FormatText(kTextBytesPerSecond, Printf("%0.0f", rate * 1024));
  if (rate < 10) return FormatText(kTextKilobytesPerSecond, Printf("%0.2f", rate));
  return FormatText(kTextKilobytesPerSecond, Printf("%0.0f", rate));
}

void ProgressTracker::Start(int64_t contentLength, uint64_t nowMs, std::string fileName) {
  length_ = contentLength;
  fileName_ = std::move(fileName);
  startMs_ = lastRateMs_ = nowMs;
  lastRateBytes_ = 0;
  lastPercent_ = 0;
}

int ProgressTracker::BarRange() const {
  if (length_ < 0) return 0;
  // Adding 512 before dividing rounds to the nearest: 1535 bytes give 1, 1536 give 2.
  const int64_t kilobytes = (length_ + 512) / 1024;
  return kilobytes > INT_MAX ? INT_MAX : int(kilobytes);
}

ProgressTracker::Update ProgressTracker::OnProgress(uint64_t total, uint64_t nowMs) {
  Update update;
  // An unknown or zero length skips this block, which also keeps the division below away from
  // zero.
  if (length_ > 0) {
    const int64_t percent = int64_t(double(total) * 100 / double(length_));
    if (percent != lastPercent_) {
      lastPercent_ = percent;
      update.captionChanged = true;
      update.caption =
          FormatText(kTextPercentCompleted,
                     std::string(kDialogCaption) + " - " + std::to_string(percent), fileName_);
      const uint64_t kilobytes = total / 1024;
      update.barPosition = kilobytes > INT_MAX ? INT_MAX : int(kilobytes);
    }
  }
  // More than 1000 ms must have passed, so the divisor of the rate below cannot be zero.
  if (nowMs <= lastRateMs_ + 1000) return update;

  const double rate = double(total - lastRateBytes_) / double(nowMs - lastRateMs_);
  update.rateChanged = true;
  update.rate = FormatRate(rate);
  lastRateMs_ = nowMs;
  lastRateBytes_ = total;

  if (length_ >= 0 && total > 0) {
    const uint64_t length = uint64_t(length_);
    // Without this check a body longer than announced would wrap the unsigned subtraction to a
    // huge remainder.
    const uint64_t remaining = length > total ? length - total : 0;
    // Uses the average speed since Start, not the latest rate: 1 MB of 4 MB after 5000 ms leaves 3
    // MB, hence 15 seconds.
    const double secondsLeft = double(nowMs - startMs_) / double(total) * double(remaining) / 1000;
    update.timeLeftChanged = true;
    update.timeLeft =
        FormatText(kTextTimeCopied, FormatTimeLeft(uint64_t(secondsLeft)),
                   FormatText(kTextAmountOfTotal, FormatAmount(total), FormatAmount(length)));
  }
  return update;
}

}  // namespace updater
