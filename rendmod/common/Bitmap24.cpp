/*
 * Writes the header in one piece, then converts and writes one row at a time through a single
 * reused buffer.
 */
#include "rendmod/common/Bitmap24.h"

#include <cstdio>
#include <vector>

namespace {

void Put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

constexpr int kHeaderSize = 54;
// At this limit the rows take 32768 * 3 * 32768 = 3221225472 bytes, which with the header still
// fits the 32-bit size fields.
constexpr int kMaxSide = 1 << 15;

}  // namespace

bool WriteBitmap24(const char* path, const uint8_t* pixels, int width, int height, int pitch) {
  if (!path || !pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      pitch < width * 4)
    return false;
  // Rounds up to a multiple of 4: width 5 gives 15 bytes, padded to 16.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * uint32_t(height);

  uint8_t header[kHeaderSize] = {'B', 'M'};
  Put32(header + 2, kHeaderSize + imageBytes);
  Put32(header + 10, kHeaderSize);
  Put32(header + 14, 40);
  Put32(header + 18, uint32_t(width));
  Put32(header + 22, uint32_t(height));
  Put16(header + 26, 1);
  Put16(header + 28, 24);
  Put32(header + 34, imageBytes);
  Put32(header + 38, 2835);
  Put32(header + 42, 2835);

  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool ok = std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize;
  std::vector<uint8_t> row(rowBytes, 0);
  for (int y = height - 1; ok && y >= 0; --y) {
    const uint8_t* source = pixels + size_t(y) * size_t(pitch);
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = source[x * 4 + 0];
      row[x * 3 + 1] = source[x * 4 + 1];
      row[x * 3 + 2] = source[x * 4 + 2];
    }
    ok = std::fwrite(row.data(), 1, rowBytes, file) == rowBytes;
  }
  // fclose stands first so that it runs even after a failed write; its own failure counts, since
  // it flushes buffered bytes.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path);
  return ok;
}
