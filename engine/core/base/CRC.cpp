#include "core/base/CRC.h"

#include <array>
#include <cstring>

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
  while (size--) crc = Step(crc, *p++);
  return crc;
}

uint32_t CRCFinish(uint32_t crc, uint64_t length) {
  for (; length; length >>= 8) crc = Step(crc, uint8_t(length & 0xFF));
  return ~crc;
}

uint32_t GetCRC(const void* data, size_t size) { return CRCFinish(CRCUpdate(0, data, size), size); }

uint32_t GetStringCRC(const char* text) { return GetCRC(text, std::strlen(text)); }
