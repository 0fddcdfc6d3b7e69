// Windows bitmaps (integers little-endian):
//
//   offset  size  field
//   0       2     "BM"
//   2       8     file size, reserved (ignored)
//   10      4     offset of the texel rows
//   14      4     info header size: 12 (OS/2), 40, 52, 56, 64, 108, 124
//   -- size 12:
//   18      2     width, 20 height (rows bottom-up), 22 planes, 24 bits
//                 palette of 3-byte (blue, green, red) entries after the header
//   -- size 40 and up:
//   18      4     width
//   22      4     height: positive rows bottom-up, negative top-down
//   26      2     planes: 1
//   28      2     bits per texel: 1, 4, 8, 16, 24, 32
//   30      4     compression: 0 none, 3 bit fields, 6 bit fields with alpha;
//                 1, 2 (run-length), 4, 5 (JPEG, PNG) are refused
//   46      4     palette entries used (0: 2^bits)
//   54      12/16 red, green, blue (, alpha) masks: inside headers of 52 bytes
//                 and up, else after a 40-byte header when the compression
//                 names bit fields
//                 palette of 4-byte (blue, green, red, unused) entries after
//                 the header and masks
//
// Rows are padded to a multiple of 4 bytes (the last row's padding may be
// missing). Without bit fields, 16-bit texels are X1R5G5B5 and 32-bit ones
// B, G, R and an unused byte, so both are opaque.
#include <algorithm>
#include <climits>
#include <vector>

#include "render/image/ImageReaders.h"

namespace image::detail {
namespace {

constexpr size_t kFileHeader = 14;

bool KnownHeaderSize(uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
         size == 124;
}

}  // namespace

Result ReadBmp(std::span<const uint8_t> file, ImageInfo& info, Image* out) {
  if (file.size() < kFileHeader + 4) return Result::kTruncated;
  const uint8_t* p = file.data();
  const uint32_t dataOffset = U32(p + 10);
  const uint32_t headerSize = U32(p + 14);
  if (!KnownHeaderSize(headerSize)) return Result::kBadHeader;
  if (file.size() < kFileHeader + headerSize) return Result::kTruncated;

  int64_t width, height;
  int bits, planes;
  uint32_t compression = 0, paletteUsed = 0;
  size_t paletteOffset = kFileHeader + headerSize, entryBytes = 4;
  if (headerSize == 12) {
    width = U16(p + 18), height = U16(p + 20), planes = U16(p + 22), bits = U16(p + 24);
    entryBytes = 3;
  } else {
    width = int32_t(U32(p + 18)), height = int32_t(U32(p + 22));
    planes = U16(p + 26), bits = U16(p + 28);
    compression = U32(p + 30);
    paletteUsed = U32(p + 46);
  }
  // OS/2's 64-byte header numbers its compressions differently: plain only.
  if (headerSize == 64 && compression != 0) return Result::kUnsupported;
  const bool topDown = height < 0;
  height = height < 0 ? -height : height;
  if (planes != 1) return Result::kBadHeader;
  if (const Result sides = CheckSides(width, height); sides != Result::kOk) return sides;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Result::kBadHeader;

  // The texel layout of 16 and 32 bits.
  MaskLayout masks;
  if (compression == 3 || compression == 6) {
    if (bits != 16 && bits != 32) return Result::kBadHeader;
    const size_t maskAt = kFileHeader + 40;
    const size_t maskCount = headerSize >= 56 || compression == 6 ? 4 : 3;
    if (headerSize == 40) paletteOffset += maskCount * 4;
    if (file.size() < maskAt + maskCount * 4) return Result::kTruncated;
    const uint32_t alpha = maskCount == 4 ? U32(p + maskAt + 12) : 0;
    if (!masks.Set(bits, U32(p + maskAt), U32(p + maskAt + 4), U32(p + maskAt + 8), alpha, false))
      return Result::kBadHeader;
  } else if (compression == 0) {
    if (bits == 16) masks.Set(16, 0x7C00, 0x3E0, 0x1F, 0, false);
    if (bits == 24) masks.Set(24, 0xFF0000, 0xFF00, 0xFF, 0, false);
    if (bits == 32) masks.Set(32, 0xFF0000, 0xFF00, 0xFF, 0, false);
  } else {
    return Result::kUnsupported;
  }

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    if (paletteUsed > most) return Result::kBadHeader;
    const size_t entries = paletteUsed ? paletteUsed : most;
    if (file.size() < paletteOffset || (file.size() - paletteOffset) / entryBytes < entries)
      return Result::kTruncated;
    if (out) {
      palette.resize(entries);
      for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = p + paletteOffset + i * entryBytes;
        palette[i] = e[0] | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | 0xFF000000u;
      }
    }
  }

  const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
  const size_t pitch = (size_t(width) * size_t(bits) + 31) / 32 * 4;
  if (dataOffset > file.size() || file.size() - dataOffset < pitch * size_t(height - 1) + rowBytes)
    return Result::kTruncated;

  info.type = FileType::kBmp;
  info.storedFormat = Format::kBGRA8;
  info.width = int(width);
  info.height = int(height);
  info.faces = 1;
  info.levels = 1;
  if (!out) return Result::kOk;

  Image& image = *out;
  image.format = Format::kBGRA8;
  image.width = int(width);
  image.height = int(height);
  image.faces = 1;
  image.levels = 1;
  image.bytes.resize(image.LevelSize(0));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* src = p + dataOffset + pitch * size_t(y);
    uint8_t* dst = image.bytes.data() + size_t(topDown ? y : height - 1 - y) * size_t(width) * 4;
    if (bits > 8) {
      masks.Unpack(src, int(width), dst);
      continue;
    }
    const int perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    for (int64_t x = 0; x < width; ++x, dst += 4) {
      const int shift = 8 - bits * (int(x % perByte) + 1);
      const uint32_t index = uint32_t(src[x / perByte] >> shift) & mask;
      if (index >= palette.size()) return Result::kBadHeader;
      std::memcpy(dst, &palette[index], 4);
    }
  }
  return Result::kOk;
}

}  // namespace image::detail
