#pragma once
// What the download dialog shows while a file arrives, computed without a
// window so it can be tested on its own: the caption with the percentage,
// the progress bar in kilobytes, the transfer rate and the time left.
//
// The caller feeds the byte count and the time (milliseconds from any fixed
// start; tests use a fake clock). The caption and bar change only when the
// whole percentage changes; rate and time left at most once a second.

#include <cstdint>
#include <string>

namespace updater {

// "1023 Bytes", "1.0 KB" (from 1024 bytes), "1.00 MB" (from 1048576 bytes).
std::string FormatAmount(uint64_t bytes);
// "59 sec", "1 min", "1 min 1 sec".
std::string FormatTimeLeft(uint64_t seconds);
// A rate in bytes per millisecond as the dialog shows it ("512 Bytes/Sec",
// "1.50 KB/Sec", "38 KB/Sec").
std::string FormatRate(double bytesPerMillisecond);

class ProgressTracker {
 public:
  struct Update {
    bool captionChanged = false;
    std::string caption;
    int barPosition = 0;  // kilobytes received, valid with captionChanged
    bool rateChanged = false;
    std::string rate;
    bool timeLeftChanged = false;
    std::string timeLeft;  // "2 min 5 sec (1.50 MB of 3.20 MB copied)"
  };

  // contentLength is negative when the server sent none.
  void Start(int64_t contentLength, uint64_t nowMs, std::string fileName);
  // The bar's range: the length in kilobytes to the nearest, 0 when unknown.
  int BarRange() const;
  Update OnProgress(uint64_t total, uint64_t nowMs);

 private:
  int64_t length_ = -1;
  std::string fileName_;
  uint64_t startMs_ = 0;
  uint64_t lastRateMs_ = 0;
  uint64_t lastRateBytes_ = 0;
  int64_t lastPercent_ = 0;
};

}  // namespace updater
