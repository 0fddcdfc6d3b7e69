/*
 * Turns DDS, TGA and BMP bytes into surfaces held in one buffer, either as BGRA8 texels or as DXT
 * blocks. DetectType picks the reader and Read runs it, with a null image when only the header's
 * facts are wanted. DecodeTexture builds on this to lower the detail, first by skipping stored
 * levels, then by averaging with HalveImage. The block code unpacks DXT, and the mask code turns
 * texels described by bit masks into the same byte order.
 */
#include "render/image/Image.h"

#include <endian.h>

#include <algorithm>
#include <bit>

#include "render/image/ImageReaders.h"

namespace image {

const char* ResultText(Result result) {
  switch (result) {
    case Result::kOk:
      return "ok";
    case Result::kUnknownType:
      return "not a DDS, TGA or BMP image";
    case Result::kTruncated:
      return "truncated file";
    case Result::kBadHeader:
      return "damaged header";
    case Result::kUnsupported:
      return "unsupported image variant";
    case Result::kTooLarge:
      return "image too large";
  }
  return "?";
}

size_t SurfaceSize(Format format, int width, int height) {
  if (format == Format::kBGRA8) return size_t(width) * size_t(height) * 4;
  // A block covers 4 x 4 texels and a partly used one is stored whole: 10 x 6 takes 3 x 2 = 6
  // blocks, 48 bytes in DXT1 and 96 in the other two.
  const size_t blocks =
      size_t(std::max(1, (width + 3) / 4)) * size_t(std::max(1, (height + 3) / 4));
  return blocks * (format == Format::kDXT1 ? 8 : 16);
}

size_t Image::LevelSize(int level) const {
  return SurfaceSize(format, LevelWidth(level), LevelHeight(level));
}

size_t Image::LevelOffset(int level) const {
  size_t offset = 0;
  for (int i = 0; i < level; ++i) offset += LevelSize(i);
  return offset;
}

// The offset one past the last level is the sum of all levels, which is the size of a face.
size_t Image::FaceSize() const { return LevelOffset(levels); }

// ---------------------------------------------------------------- detection

FileType DetectType(std::span<const uint8_t> file) {
  if (file.size() >= 4 && std::memcmp(file.data(), "DDS ", 4) == 0) return FileType::kDds;
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return FileType::kBmp;
  ImageInfo info;
  if (file.size() >= 18) {
    // A TGA has no magic: its header must make sense on its own.
    const Result header = detail::ReadTga(file.first(18), info, nullptr);
    // Only the 18 header bytes are passed in, so missing data or an excessive size still means the
    // header itself read as a TGA.
    if (header == Result::kOk || header == Result::kTruncated || header == Result::kTooLarge)
      return FileType::kTga;
  }
  return FileType::kUnknown;
}

namespace {

Result Read(std::span<const uint8_t> file, ImageInfo& info, Image* out,
            const DecodeOptions& options) {
  info = ImageInfo();
  switch (DetectType(file)) {
    case FileType::kDds:
      return detail::ReadDds(file, info, out, options);
    case FileType::kTga:
      return detail::ReadTga(file, info, out);
    case FileType::kBmp:
      return detail::ReadBmp(file, info, out);
    case FileType::kUnknown:
      break;
  }
  return Result::kUnknownType;
}

}  // namespace

Result ReadInfo(std::span<const uint8_t> file, ImageInfo& info) {
  return Read(file, info, nullptr, DecodeOptions());
}

Result Decode(std::span<const uint8_t> file, Image& out, const DecodeOptions& options) {
  out.Clear();
  ImageInfo info;
  const Result result = Read(file, info, &out, options);
  // Whatever a failing reader has written is dropped, so the caller gets an empty image with the
  // error.
  if (result != Result::kOk) out.Clear();
  return result;
}

Result DecodeTexture(std::span<const uint8_t> file, bool cube, int quality, Image& out,
                     const DecodeOptions& options, ImageInfo* natural) {
  out.Clear();
  ImageInfo info;
  // The header is read on its own first, because its size and level count decide how the real
  // decode is set up.
  Result result = ReadInfo(file, info);
  if (result != Result::kOk) return result;
  if (natural) *natural = info;
  if (cube && info.faces != 6) return Result::kUnsupported;
  // Counts the halvings to make, stopping while the shorter side is still at least 1: 256 x 64
  // with quality 9 stops at 6, since 64 >> 7 is 0.
  int steps = 0;
  while (steps < quality && std::min(info.width, info.height) >> (steps + 1) > 0) ++steps;
  DecodeOptions chosen = options;
  // Stored levels serve first and at least one is kept. A 512 x 512 file with 2 levels and quality
  // 3 skips 1 level, and the 2 halvings left take 256 down to 64.
  chosen.skipLevels = std::min(steps, info.levels - 1);
  const int halvings = steps - chosen.skipLevels;
  // HalveImage takes only BGRA8 and leaves a single level, so decoding further levels would be
  // wasted.
  if (halvings > 0) chosen.keepCompressed = false, chosen.maxLevels = 1;
  if ((result = Decode(file, out, chosen)) != Result::kOk) return result;
  // A picture with several faces that is wanted as a plain texture is cut down to its first face.
  if (!cube && out.faces > 1) {
    out.bytes.resize(out.FaceSize());
    out.faces = 1;
  }
  for (int i = 0; i < halvings; ++i) HalveImage(out);
  return Result::kOk;
}

// ---------------------------------------------------------------- DXT blocks

namespace {

inline uint32_t Texel(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return b | g << 8 | r << 16 | a << 24;
}

// The four colours of a colour block; DXT1 blocks whose first colour is not
// the larger have three colours and transparent black.
inline void ColorPalette(const uint8_t* block, bool dxt1, uint32_t palette[4]) {
  const uint32_t c0 = detail::U16(block), c1 = detail::U16(block + 2);
  const uint32_t r0 = detail::Widen5(c0 >> 11), g0 = detail::Widen6(c0 >> 5 & 63),
                 b0 = detail::Widen5(c0 & 31);
  const uint32_t r1 = detail::Widen5(c1 >> 11), g1 = detail::Widen6(c1 >> 5 & 63),
                 b1 = detail::Widen5(c1 & 31);
  palette[0] = Texel(b0, g0, r0, 255);
  palette[1] = Texel(b1, g1, r1, 255);
  // Only DXT1 lets the order of the two colours choose the mode, and equal colours fall to the
  // three-colour side. DXT3 and DXT5 interpolate four colours whatever the order.
  if (!dxt1 || c0 > c1) {
    palette[2] = Texel((2 * b0 + b1) / 3, (2 * g0 + g1) / 3, (2 * r0 + r1) / 3, 255);
    palette[3] = Texel((b0 + 2 * b1) / 3, (g0 + 2 * g1) / 3, (r0 + 2 * r1) / 3, 255);
  } else {
    palette[2] = Texel((b0 + b1) / 2, (g0 + g1) / 2, (r0 + r1) / 2, 255);
    palette[3] = 0;
  }
}

// The eight alphas of a DXT5 block, in the top byte.
inline void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t alphas[8]) {
  alphas[0] = a0 << 24;
  alphas[1] = a1 << 24;
  if (a0 > a1) {
    // With ends 200 and 60, the first step is (6 * 200 + 60) / 7 = 180; the shift applies after
    // the division.
    for (uint32_t i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7 << 24;
  } else {
    // Four steps between the ends leave room for exact 0 and 255. With ends 60 and 200, the first
    // step is (4 * 60 + 200) / 5 = 88.
    for (uint32_t i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5 << 24;
    alphas[6] = 0;
    alphas[7] = 0xFF000000u;
  }
}

// Decodes one block into `rows` rows of `columns` texels, pitch bytes apart.
// One instance per format keeps the per-texel work free of branches.
template <Format F>
inline void DecodeBlock(const uint8_t* block, uint8_t* dst, size_t pitch, int rows, int columns) {
  // DXT3 and DXT5 blocks hold 8 bytes of alpha before the colour part.
  const uint8_t* colors = F == Format::kDXT1 ? block : block + 8;
  uint32_t palette[4];
  ColorPalette(colors, F == Format::kDXT1, palette);
  const uint32_t indices = detail::U32(colors + 4);
  uint32_t alphas[8];
  uint64_t alphaBits = 0;
  if constexpr (F == Format::kDXT5) {
    AlphaPalette(block[0], block[1], alphas);
    std::memcpy(&alphaBits, block, 8);
    // The low two bytes are the end alphas; shifting them out leaves 48 bits, 3 for each texel.
    alphaBits = le64toh(alphaBits) >> 16;
  } else if constexpr (F == Format::kDXT3) {
    std::memcpy(&alphaBits, block, 8);
    alphaBits = le64toh(alphaBits);
  }
  // Colours without alpha where the alpha comes from its own table.
  if constexpr (F != Format::kDXT1)
    for (uint32_t& colour : palette) colour &= 0xFFFFFF;
  uint32_t texels[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    // Two bits choose each texel's colour, lowest first: texel 5 uses bits 10 and 11.
    uint32_t texel = palette[indices >> (2 * i) & 3];
    // DXT3 stores four bits of alpha, and times 17 spreads them over the byte: 15 becomes 255, 8
    // becomes 136.
    if constexpr (F == Format::kDXT5)
      texel |= alphas[alphaBits >> (3 * i) & 7];
    else if constexpr (F == Format::kDXT3)
      texel |= uint32_t(alphaBits >> (4 * i) & 15) * 17 << 24;
    texels[i] = texel;
  }
  // Whole blocks copy a fixed 16 bytes per row; blocks cut by the right or bottom edge copy only
  // the part inside the picture, so nothing lands beyond it.
  if (rows == 4 && columns == 4) {
    for (int y = 0; y < 4; ++y) std::memcpy(dst + size_t(y) * pitch, texels + 4 * y, 16);
    return;
  }
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst + size_t(y) * pitch, texels + 4 * y, size_t(columns) * 4);
}

template <Format F>
void DecompressBlocks(const uint8_t* src, int width, int height, uint8_t* dst, size_t pitch) {
  constexpr size_t kBlockBytes = F == Format::kDXT1 ? 8 : 16;
  for (int by = 0; by < height; by += 4) {
    // For 10 x 6 the second row of blocks gives 2 rows, and its last block 2 columns, yet the
    // source still advances by a whole block.
    const int rows = std::min(4, height - by);
    uint8_t* line = dst + size_t(by) * pitch;
    for (int bx = 0; bx < width; bx += 4, src += kBlockBytes)
      DecodeBlock<F>(src, line + size_t(bx) * 4, pitch, rows, std::min(4, width - bx));
  }
}

}  // namespace

void DecompressDxt(Format format, const uint8_t* src, int width, int height, uint8_t* dst,
                   size_t pitch) {
  switch (format) {
    case Format::kDXT1:
      return DecompressBlocks<Format::kDXT1>(src, width, height, dst, pitch);
    case Format::kDXT3:
      return DecompressBlocks<Format::kDXT3>(src, width, height, dst, pitch);
    case Format::kDXT5:
      return DecompressBlocks<Format::kDXT5>(src, width, height, dst, pitch);
    // These texels are not in blocks, so the destination is left untouched.
    case Format::kBGRA8:
      break;
  }
}

// ---------------------------------------------------------------- masks

int detail::Channel::BitCount() const { return std::popcount(mask); }

bool detail::Channel::Set(uint32_t channelMask) {
  mask = 0;
  // An empty mask would count 32 trailing zeros, and shifting a 32-bit value by that much is
  // undefined, so it gets shift 0.
  shift = channelMask ? std::countr_zero(channelMask) : 0;
  const uint32_t top = channelMask >> shift;
  // An unbroken run of ones shares no bit with itself plus one: 0xFC0 shifts down to 63, and 63 &
  // 64 is 0. Binary 101 & 110 leaves 100 and is refused, with the mask still 0.
  if (top & (top + 1)) return false;  // a mask with holes
  mask = channelMask;
  const int bits = BitCount();
  wide = bits > 8;
  if (!mask || wide) return true;
  // Adding top / 2 rounds to the nearest value: in 5 bits, 16 gives (4080 + 15) / 31 = 132.
  for (uint32_t v = 0; v <= top; ++v) widen[v] = uint8_t((v * 255 + top / 2) / top);
  return true;
}

bool detail::MaskLayout::Set(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a,
                             bool isLuminance) {
  bytesPerTexel = bits / 8;
  luminance = isLuminance;
  // The first refused mask ends the chain and the later channels keep their old contents, so the
  // layout is usable only after true.
  return red.Set(r) && green.Set(g) && blue.Set(b) && alpha.Set(a);
}

void detail::MaskLayout::Unpack(const uint8_t* src, int count, uint8_t* dst) const {
  if (bytesPerTexel == 4 && !luminance && red.mask == 0xFF0000 && green.mask == 0xFF00 &&
      blue.mask == 0xFF && (alpha.mask == 0xFF000000u || !alpha.mask)) {
    // The common layouts A8R8G8B8 and X8R8G8B8 are our texels already.
    std::memcpy(dst, src, size_t(count) * 4);
    if (!alpha.mask)
      for (int i = 0; i < count; ++i) dst[4 * i + 3] = 255;
    return;
  }
  for (int i = 0; i < count; ++i, src += bytesPerTexel, dst += 4) {
    // Building the value byte by byte works for any alignment and reads no further than the
    // texel's own bytes.
    uint32_t texel = src[0];
    if (bytesPerTexel > 1) texel |= uint32_t(src[1]) << 8;
    if (bytesPerTexel > 2) texel |= uint32_t(src[2]) << 16;
    if (bytesPerTexel > 3) texel |= uint32_t(src[3]) << 24;
    const uint8_t r = red.Of(texel);
    // A luminance layout carries its grey in the red mask, copied to all three colours.
    dst[0] = luminance ? r : blue.Of(texel);
    dst[1] = luminance ? r : green.Of(texel);
    dst[2] = r;
    dst[3] = alpha.mask ? alpha.Of(texel) : 255;
  }
}

// ---------------------------------------------------------------- scaling

void HalveImage(Image& image) {
  if (image.format != Format::kBGRA8 || image.Empty()) return;
  const int w = image.width, h = image.height;
  // Odd sides round down and their last row or column is not read: 5 becomes 2, made from texels 0
  // to 3.
  const int w2 = std::max(1, w / 2), h2 = std::max(1, h / 2);
  // A side of 1 has no neighbour, so a step of 0 reads the same texel twice instead of one outside
  // the picture.
  const int stepX = w > 1 ? 1 : 0, stepY = h > 1 ? 1 : 0;
  std::vector<uint8_t> halved(size_t(w2) * size_t(h2) * 4 * size_t(image.faces));
  for (int face = 0; face < image.faces; ++face) {
    const uint8_t* src = image.Surface(face, 0);
    uint8_t* dst = halved.data() + size_t(w2) * size_t(h2) * 4 * size_t(face);
    for (int y = 0; y < h2; ++y) {
      const uint8_t* row0 = src + size_t(2 * y) * size_t(w) * 4;
      const uint8_t* row1 = row0 + size_t(stepY) * size_t(w) * 4;
      for (int x = 0; x < w2; ++x) {
        const size_t a = size_t(2 * x) * 4, b = a + size_t(stepX) * 4;
        // Adding 2 rounds to the nearest value: 1, 2, 2 and 2 sum to 7, and 9 / 4 gives 2.
        for (int c = 0; c < 4; ++c)
          *dst++ = uint8_t((row0[a + c] + row0[b + c] + row1[a + c] + row1[b + c] + 2) / 4);
      }
    }
  }
  image.width = w2;
  image.height = h2;
  // Only level 0 of each face was halved, so the smaller levels are gone.
  image.levels = 1;
  image.bytes = std::move(halved);
}

}  // namespace image
