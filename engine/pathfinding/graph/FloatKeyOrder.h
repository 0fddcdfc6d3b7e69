#pragma once
// FloatKeyOrder: indices ordered by a float key, by a stable radix sort on
// the key's bits (three passes of 11 bits, a pass skipped when every key
// shares its digit) instead of comparisons.
//
// The walk-map tools order whole maps by a coordinate, tens of thousands
// of waypoints at once; a comparison sort there spends most of its time on
// branches it cannot predict. Keys are ordered as floats compare: -0 and
// +0 are one key, and a NaN key sorts last, equal to +infinity. Equal keys
// keep the order they were given in.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace floatkey {

// The key's bits mapped so that unsigned order is float order.
inline uint32_t Bits(float key) {
  if (std::isnan(key)) key = std::numeric_limits<float>::infinity();
  if (key == 0.0f) key = 0.0f;  // -0 is +0
  uint32_t u;
  std::memcpy(&u, &key, sizeof u);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

struct Keyed {
  uint32_t bits;
  int index;
};

// Sorts the entries by bits, stably; scratch is working room (resized).
inline void Sort(std::vector<Keyed>& entries, std::vector<Keyed>& scratch) {
  constexpr int kDigitBits = 11, kDigits = 3, kBuckets = 1 << kDigitBits;
  const size_t n = entries.size();
  if (n < 2) return;
  std::vector<std::array<uint32_t, kBuckets>> counts(kDigits);
  for (auto& c : counts) c.fill(0);
  for (const Keyed& e : entries)
    for (int d = 0; d < kDigits; ++d)
      ++counts[size_t(d)][(e.bits >> (d * kDigitBits)) & (kBuckets - 1)];
  scratch.resize(n);
  for (int d = 0; d < kDigits; ++d) {
    std::array<uint32_t, kBuckets>& c = counts[size_t(d)];
    const int shift = d * kDigitBits;
    // Every key with the same digit: this pass would move nothing.
    if (c[(entries[0].bits >> shift) & (kBuckets - 1)] == n) continue;
    uint32_t running = 0;
    for (uint32_t& bucket : c) {
      const uint32_t here = bucket;
      bucket = running;
      running += here;
    }
    for (const Keyed& e : entries) scratch[c[(e.bits >> shift) & (kBuckets - 1)]++] = e;
    entries.swap(scratch);
  }
}

}  // namespace floatkey
