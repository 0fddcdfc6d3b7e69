#pragma once
// SystemClock: where the system driver takes its time and how it sleeps.
//
// The engine runs on the monotonic clock (CLOCK_MONOTONIC through the vDSO:
// no system call per read), counted in nanoseconds from one second before
// the first reading: readings stay small, so callers that keep
// seconds in floats keep their precision, and no reading is ever 0. Tests
// inject a clock of their own (tests/support/FakeClock.h) whose time moves
// only when told, so nothing is timed with real sleeps.
//
// A clock never goes back. Main thread only.

#include <time.h>

#include <atomic>
#include <cstdint>

class SystemClock {
 public:
  virtual ~SystemClock() = default;
  // Nanoseconds since the clock's origin.
  virtual uint64_t Now() = 0;
  // Returns no earlier than ns nanoseconds later.
  virtual void SleepFor(uint64_t ns) = 0;
};

// The monotonic clock described above.
SystemClock& MonotonicClock();

namespace clock_detail {
// CLOCK_MONOTONIC's reading at the origin; 0 until the first reading.
extern std::atomic<uint64_t> gOrigin;
// Sets the origin from the first reading (once, whichever thread comes
// first) and returns it.
uint64_t SetOrigin(uint64_t raw);
}  // namespace clock_detail

// The monotonic clock's reading, without a virtual call or a call into the
// library: the driver's fast path.
inline uint64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t raw = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
  uint64_t origin = clock_detail::gOrigin.load(std::memory_order_relaxed);
  if (origin == 0) origin = clock_detail::SetOrigin(raw);
  return raw - origin;
}
