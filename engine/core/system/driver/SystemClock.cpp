#include "core/system/driver/SystemClock.h"

#include <cerrno>

namespace clock_detail {

// Zero-initialised before any code runs, so readings made by static
// initialisers of other files are safe.
constinit std::atomic<uint64_t> gOrigin{0};

uint64_t SetOrigin(uint64_t raw) {
  // One second before the first reading: no reading is ever 0.
  uint64_t expected = 0;
  const uint64_t origin = raw - 1000000000u;
  if (gOrigin.compare_exchange_strong(expected, origin, std::memory_order_relaxed)) return origin;
  return expected;
}

}  // namespace clock_detail

namespace {

constexpr uint64_t kSecond = 1000000000;

class Monotonic : public SystemClock {
 public:
  uint64_t Now() override { return MonotonicNanoseconds(); }

  // To an absolute deadline, so a signal that cuts the sleep short does not
  // stretch it when it resumes.
  void SleepFor(uint64_t ns) override {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const uint64_t end = uint64_t(deadline.tv_nsec) + ns % kSecond;
    deadline.tv_sec += time_t(ns / kSecond + end / kSecond);
    deadline.tv_nsec = long(end % kSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
};

Monotonic gMonotonic;

}  // namespace

SystemClock& MonotonicClock() { return gMonotonic; }
