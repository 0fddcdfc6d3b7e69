/*
 * Produces random words by refilling a block of state words at once and handing them out one by
 * one, each scrambled on the way out. The floating-point and integer draws both scale one such
 * word, so the sequence depends only on the seed and the number of draws.
 */
#include "core/script/MersenneTwister.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kShift = 175;
// The two masks split a word into its low 19 and high 13 bits without overlap; changing any of
// these constants changes the sequence of every seed.
constexpr uint32_t kLowerMask = 0x0007FFFFu;
constexpr uint32_t kUpperMask = 0xFFF80000u;
constexpr uint32_t kTwist = 0xEABD75F5u;
constexpr uint32_t kTemperB = 0x655E5280u;
constexpr uint32_t kTemperC = 0xFFD58000u;
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

}  // namespace

void MersenneTwister::Seed(uint32_t seed) {
  uint32_t x = seed;
  for (uint32_t& word : words) {
    // Unsigned arithmetic wraps modulo 2^32: seed 0 gives 4294967295 first, then 4265023466.
    x = x * 29943829u - 1u;
    word = x;
  }
  index = kWords;
}

void MersenneTwister::Regenerate() {
  // In place and in increasing order: the last words already see the new
  // first ones, as the generator's reference sequence expects.
  for (int i = 0; i < kWords; ++i) {
    const uint32_t y = (words[i] & kUpperMask) | (words[(i + 1) % kWords] & kLowerMask);
    // From i = 176 on, i + 175 wraps round to words already renewed in this pass.
    words[i] = words[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kTwist : 0u);
  }
  index = 0;
}

uint32_t MersenneTwister::NextWord() {
  if (index >= kWords) Regenerate();
  uint32_t y = words[index++];
  // Tempering works on a copy, so the stored state stays as Regenerate needs it.
  y ^= y >> 11;
  y ^= (y << 7) & kTemperB;
  y ^= (y << 15) & kTemperC;
  y ^= y >> 17;
  return y;
}

double MersenneTwister::Uniform() { return double(NextWord()) * kTwoToMinus32; }

int32_t MersenneTwister::RangeInt(int32_t min, int32_t max) {
  // Computed in double because the span can reach 2^32, too large for int32. For 1 to 6, the word
  // 0x80000000 gives 0.5 * 6 = 3, hence 4.
  const double x = double(NextWord()) * kTwoToMinus32 * (double(max) - double(min) + 1.0);
  if (max < min) return max;
  const int64_t r = int64_t(min) + int64_t(x);
  return r > max ? max : int32_t(r);
}

uint32_t LoadTimeRandomSeed() {
  if (const char* text = std::getenv("VEX_RANDOM_SEED")) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    // The whole text must be a number: "12x" falls through to the clock. Base 0 also takes "0x10"
    // as 16, and only the low 32 bits are kept.
    if (end != text && *end == '\0' && errno == 0) return uint32_t(value);
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

MersenneTwister GMersenneTwister(LoadTimeRandomSeed());
