#pragma once
// MersenneTwister: the engine's random generator, a Mersenne Twister with 351
// state words (Matsumoto and Nishimura's algorithm with the parameters below).
//
// One instance, GMersenneTwister, is seeded once when the engine library is
// loaded: from the environment variable VEX_RANDOM_SEED when it holds a
// number (so runs can be reproduced), else from the millisecond clock. It
// serves math.random and nothing else; it has no lock (main thread only).

#include <cstdint>

class MersenneTwister {
 public:
  static constexpr int kWords = 351;

  MersenneTwister() = default;
  explicit MersenneTwister(uint32_t seed) { Seed(seed); }

  // word[i] = x = x * 29943829 - 1 for every word; regeneration is due.
  void Seed(uint32_t seed);
  uint32_t NextWord();
  // In [0, 1): the next word times 2^-32.
  double Uniform();
  // min + the integer part of (next word * 2^-32 * (max - min + 1)); max
  // when that passes max or when max < min. Always consumes one word.
  int32_t RangeInt(int32_t min, int32_t max);

  uint32_t Word(int i) const { return words[i]; }
  int32_t Index() const { return index; }

 private:
  void Regenerate();

  uint32_t words[kWords] = {};
  int32_t index = kWords;
};

extern MersenneTwister GMersenneTwister;

// The seed used at load: VEX_RANDOM_SEED when set to a number, else the
// millisecond clock.
uint32_t LoadTimeRandomSeed();
