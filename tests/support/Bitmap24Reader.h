/*
 * Turns a bitmap file held in a string into pixels that At reads by column and row, without a
 * bounds check. Decode finishes its checks before it writes to out, so a refused file leaves out
 * as it was.
 */
#pragma once
// A strict reader of 24-bit uncompressed bitmaps (the screenshots of the
// renderer modules), independent of their writer: every header field is
// checked against the file's size.

#include <cstdint>
#include <string>
#include <vector>

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  static bool Decode(const std::string& file, Bitmap& out) {
    // Without the uint8_t cast a byte of 0x80 or more could sign-extend and spoil the bits above
    // it.
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return false;
    if (u32(2) != file.size() || u32(14) != 40 || u16(26) != 1 || u16(28) != 24 || u32(30) != 0)
      return false;
    const int32_t width = int32_t(u32(18)), height = int32_t(u32(22));
    if (width <= 0 || height <= 0) return false;
    // Rows are padded to a multiple of four bytes: a width of 2 gives 6 + 3 = 9, rounded down to
    // 8.
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t offset = u32(10);
    if (offset < 54 || offset + row * size_t(height) != file.size() ||
        u32(34) != row * size_t(height))
      return false;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
      // The file holds its bottom row first, so y = 0 comes from the last stored row.
      const size_t source = offset + size_t(height - 1 - y) * row;
      for (int x = 0; x < width; ++x) {
        const size_t at = source + size_t(x) * 3;
        out.pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(uint8_t(file[at])) |
                                                            uint32_t(uint8_t(file[at + 1])) << 8 |
                                                            uint32_t(uint8_t(file[at + 2])) << 16;
      }
    }
    return true;
  }
};
