#pragma once
// HkeHash: the 32-bit hash by which physics scene files (".hke") name their
// keywords. The binary encoding stores only this hash, and both encodings
// compare keywords by it, never by their text.
//
// h = 0; for each byte c (signed: 0x80-0xFF count as -128..-1):
//   h = (h << 4) + c; g = h & 0xF0000000; if g: h ^= g >> 24; h &= ~g
// The result is below 2^28 ("abc" is 26499).
//
// HkeKeyword pairs a keyword's text with its hash, worked out at compile time
// for the keywords the reader knows (HkeKeywords.h).

#include <cstdint>
#include <string_view>

// One byte's step, and the hash from the last step's h.
constexpr uint32_t HkeHashStep(uint32_t h, char ch) {
  h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
  const uint32_t g = h & 0xF0000000u;
  if (g != 0) h ^= g >> 24;
  return h & ~g;
}
constexpr uint32_t HkeHashEnd(uint32_t h) { return h % 2147483647u; }

constexpr uint32_t HkeHash(std::string_view text) {
  uint32_t h = 0;
  for (char ch : text) h = HkeHashStep(h, ch);
  return HkeHashEnd(h);
}

struct HkeKeyword {
  std::string_view text;
  uint32_t hash;

  constexpr explicit HkeKeyword(std::string_view t) : text(t), hash(HkeHash(t)) {}
};
