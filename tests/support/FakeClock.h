#pragma once
// A clock for tests: its time moves only when the test advances it, and a
// sleep moves it by exactly the time asked for (and is remembered), so
// timers, steps and sleeps are tested without waiting.

#include <cstdint>
#include <vector>

#include "core/system/driver/SystemClock.h"

class FakeClock : public SystemClock {
 public:
  static constexpr uint64_t kMillisecond = 1000000;

  explicit FakeClock(uint64_t start = 1000 * kMillisecond) : now(start) {}

  uint64_t Now() override { return now; }
  void SleepFor(uint64_t ns) override {
    sleeps.push_back(ns);
    now += ns + oversleep;
  }

  void Advance(uint64_t ns) { now += ns; }
  void AdvanceMs(uint64_t ms) { now += ms * kMillisecond; }

  uint64_t now;
  // Added to every sleep: a machine whose sleeps overrun.
  uint64_t oversleep = 0;
  std::vector<uint64_t> sleeps;
};
