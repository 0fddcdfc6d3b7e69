#pragma once
// Small numeric rules shared by the sound engine's files.

#include <cstdint>

// 0 to 1; NaN gives 0.
inline float SoundClamp01(float value) {
  if (!(value > 0)) return 0;
  return value < 1 ? value : 1;
}

// A non-negative double as an integer, saturated at limit; NaN and
// negatives give 0.
inline int64_t SoundTruncate(double value, int64_t limit) {
  if (!(value > 0)) return 0;
  return value >= double(limit) ? limit : int64_t(value);
}
