#pragma once
// SoundClock: the millisecond tick counter the sound engine keeps time with.
//
// Every audio time (a sound's start, its fades, a file's last start) is a
// tick of this clock, 32 bits wide and compared unsigned, so it wraps after
// about 49.7 days like the system tick counter the design was made for.
// Tests hand the engine a clock they advance by hand.

#include <cstdint>

class SoundClock {
 public:
  virtual ~SoundClock() = default;
  virtual uint32_t Now() = 0;
};

// Milliseconds of the monotonic system clock.
SoundClock& SystemSoundClock();

// A clock that moves only when told: for tests and tools.
class ManualSoundClock : public SoundClock {
 public:
  explicit ManualSoundClock(uint32_t start = 1000) : now_(start) {}
  uint32_t Now() override { return now_; }
  void Set(uint32_t now) { now_ = now; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_;
};
