/*
 * Counts whole milliseconds of the steady clock and keeps the low 32 bits, through one instance
 * built on first use.
 */
#include "audio/engine/SoundClock.h"

#include <chrono>

namespace {

class SteadySoundClock : public SoundClock {
 public:
  uint32_t Now() override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
};

}  // namespace

SoundClock& SystemSoundClock() {
  static SteadySoundClock clock;
  return clock;
}
