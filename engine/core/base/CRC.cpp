#include "core/base/CRC.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

// Slicing-by-8 tables: kSlices[k][b] is the CRC of byte b followed by k zero
// bytes, so eight input bytes fold into the register with eight look-ups.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
  std::array<std::array<uint32_t, 256>, 8> slices{};
  slices[0] = kTable;
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i)
      slices[k][i] = (slices[k - 1][i] << 8) ^ kTable[slices[k - 1][i] >> 24];
  return slices;
}

constexpr auto kSlices = MakeSlices();

inline uint32_t Step(uint32_t crc, uint8_t b) { return (crc << 8) ^ kTable[((crc >> 24) ^ b) & 0xFF]; }

// Eight bytes at a time through the slicing tables, then byte by byte.
uint32_t SliceUpdate(uint32_t crc, const uint8_t* p, size_t size) {
  while (size >= 8) {
    uint32_t high, low;
    std::memcpy(&high, p, 4);
    std::memcpy(&low, p + 4, 4);
    // Bytes enter most significant first: byte 0 meets the register's top lane.
    high = __builtin_bswap32(high) ^ crc;
    low = __builtin_bswap32(low);
    crc = kSlices[7][high >> 24] ^ kSlices[6][(high >> 16) & 0xFF] ^
          kSlices[5][(high >> 8) & 0xFF] ^ kSlices[4][high & 0xFF] ^
          kSlices[3][low >> 24] ^ kSlices[2][(low >> 16) & 0xFF] ^
          kSlices[1][(low >> 8) & 0xFF] ^ kSlices[0][low & 0xFF];
    p += 8;
    size -= 8;
  }
  if (size >= 4) {  // four of the last seven bytes in one fold: short keys end here
    uint32_t word;
    std::memcpy(&word, p, 4);
    word = __builtin_bswap32(word) ^ crc;
    crc = kSlices[3][word >> 24] ^ kSlices[2][(word >> 16) & 0xFF] ^
          kSlices[1][(word >> 8) & 0xFF] ^ kSlices[0][word & 0xFF];
    p += 4;
    size -= 4;
  }
  while (size--) crc = Step(crc, *p++);
  return crc;
}

#if defined(__x86_64__)
// x^n mod the polynomial (bit i the coefficient of x^i).
constexpr uint64_t PowerOfX(int n) {
  uint32_t r = 1;
  for (int i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
  return r;
}

// Long buffers by carry-less multiplication: a 128-bit block read most
// significant byte first is the polynomial of its 128 bits, so a block
// H x^64 + L moved on by n bits is H (x^(n+64) mod P) + L (x^n mod P), which
// the next block's bits are added to. Four blocks are carried at once (each
// moved on 512 bits a round), then folded into one. The register's start
// value is added to the first four bytes; the last block, remainder of the
// whole prefix, goes through the tables as a message of its own from 0.
// Takes whole blocks of 16 bytes, at least 64; advances p and size past them.
__attribute__((target("pclmul,ssse3"))) uint32_t FoldUpdate(uint32_t crc, const uint8_t*& p,
                                                             size_t& size) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i by128 = _mm_set_epi64x(int64_t(PowerOfX(192)), int64_t(PowerOfX(128)));
  const __m128i by512 = _mm_set_epi64x(int64_t(PowerOfX(576)), int64_t(PowerOfX(512)));
#define load(at) \
  _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (at))), reverse)
#define fold(x, by) \
  _mm_xor_si128(_mm_clmulepi64_si128((x), (by), 0x11), _mm_clmulepi64_si128((x), (by), 0x00))
  __m128i x[4] = {load(0), load(16), load(32), load(48)};
  x[0] = _mm_xor_si128(x[0], _mm_set_epi32(int(crc), 0, 0, 0));
  p += 64;
  size -= 64;
  while (size >= 64) {
    for (int i = 0; i < 4; ++i) x[i] = _mm_xor_si128(fold(x[i], by512), load(size_t(16 * i)));
    p += 64;
    size -= 64;
  }
  __m128i sum = x[0];
  for (int i = 1; i < 4; ++i) sum = _mm_xor_si128(fold(sum, by128), x[i]);
  while (size >= 16) {
    sum = _mm_xor_si128(fold(sum, by128), load(0));
    p += 16;
    size -= 16;
  }
#undef load
#undef fold
  uint8_t block[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm_shuffle_epi8(sum, reverse));
  return SliceUpdate(0, block, sizeof block);
}

const bool kHasCarrylessMultiply =
    __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
#endif

}  // namespace

const uint32_t GCRCTable[256] = {
#define ROW(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], \
               kTable[i + 4], kTable[i + 5], kTable[i + 6], kTable[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

uint32_t CRCUpdate(uint32_t crc, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  if (size >= 64 && kHasCarrylessMultiply) crc = FoldUpdate(crc, p, size);
#endif
  return SliceUpdate(crc, p, size);
}

uint32_t CRCFinish(uint32_t crc, uint64_t length) {
  for (; length; length >>= 8) crc = Step(crc, uint8_t(length & 0xFF));
  return ~crc;
}

uint32_t GetCRC(const void* data, size_t size) { return CRCFinish(CRCUpdate(0, data, size), size); }

uint32_t GetStringCRC(const char* text) { return GetCRC(text, std::strlen(text)); }
