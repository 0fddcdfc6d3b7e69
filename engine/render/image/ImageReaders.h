#pragma once
// Inside the image decoder: the three file readers and the bounds-checked
// little-endian access they share. Each reader fills info from the header
// and, when out is given, decodes into it; it returns a Result and leaves out
// untouched on failure (Decode empties it).

#include <cstring>

#include "render/image/Image.h"

namespace image::detail {

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 5 and 6 bits to 8, v * 255 / 31 (63) rounded to the nearest, as every
// channel of fewer than 8 bits is widened.
inline uint32_t Widen5(uint32_t v) { return (v * 255 + 15) / 31; }
inline uint32_t Widen6(uint32_t v) { return (v * 255 + 31) / 63; }

// A channel of a packed texel: value = (texel & mask) >> shift, widened to 8
// bits by a table that rounds (5 bits: v * 255 / 31 rounded), or narrowed to
// its top 8 bits when wider.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint8_t widen[256] = {};  // for channel values of up to 8 bits
  bool wide = false;        // more than 8 bits: the top 8 are taken

  // False for a mask whose bits are not one run (then the channel is empty).
  bool Set(uint32_t channelMask);
  uint8_t Of(uint32_t texel) const {
    if (!mask) return 0;
    const uint32_t value = (texel & mask) >> shift;
    return wide ? uint8_t(value >> (BitCount() - 8)) : widen[value];
  }
  int BitCount() const;
};

// Unpacks texels of 1 to 4 bytes by channel masks into 32-bit texels. A
// missing alpha mask gives opaque texels; luminance copies one mask into
// red, green and blue.
struct MaskLayout {
  int bytesPerTexel = 4;
  Channel red, green, blue, alpha;
  bool luminance = false;

  // bits is 8, 16, 24 or 32. False when a mask is not one run of bits.
  bool Set(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, bool isLuminance);
  void Unpack(const uint8_t* src, int count, uint8_t* dst) const;
};

// kOk for sides within 1 .. kMaxSide.
inline Result CheckSides(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return Result::kBadHeader;
  return width > kMaxSide || height > kMaxSide ? Result::kTooLarge : Result::kOk;
}

Result ReadDds(std::span<const uint8_t> file, ImageInfo& info, Image* out,
               const DecodeOptions& options);
Result ReadTga(std::span<const uint8_t> file, ImageInfo& info, Image* out);
Result ReadBmp(std::span<const uint8_t> file, ImageInfo& info, Image* out);

}  // namespace image::detail
